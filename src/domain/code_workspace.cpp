/*
 * Turns code-workspace text into a list of folders in two steps: strip_jsonc blanks comments and
 * trailing commas, and parse_workspace_file reads the result as JSON. Blanking keeps every line
 * feed, so line numbers in the stripped text match the file as written. While reading,
 * WorkspaceChecks is called back for each key and value, so a repeated folders or entry member, or
 * a wrong type, is reported on its own line. The checked entries are then copied into
 * WorkspaceFolder values, with a missing or null member left empty.
 */
#include "domain/code_workspace.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "domain/json_reader.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::code_workspace {
namespace {

// Bytes of the UTF-8 character that starts with `lead`.
std::size_t char_length(char lead) {
  // Continuation bytes (0x80–0xBF) count as 1, so a stray one still moves the scan forward. For
  // example, 0xE2 starts a 3-byte character.
  const auto b = static_cast<std::uint8_t>(lead);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Whether the next significant character from `i` on closes an object or an
// array: white space and comments are skipped.
bool closes_next(std::string_view text, std::size_t i) {
  // Example: for ", // note\n ]" the comment is skipped and ']' follows, so the comma counts as
  // trailing. An unclosed comment gives false.
  while (i < text.size()) {
    const auto rest = text::trim_white_space_start(text.substr(i));
    i = text.size() - rest.size();
    if (rest.starts_with("//")) {
      const auto end = text.find('\n', i);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else if (rest.starts_with("/*")) {
      const auto end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      // Running out of text without a closer also counts as no trailing comma.
      return !rest.empty() && (rest.front() == '}' || rest.front() == ']');
    }
  }
  return false;
}

// Blanks one character of a comment, keeping line feeds.
void blank(std::string& out, std::string_view text, std::size_t& i) {
  // Line feeds stay so that the reader's line numbers still match the file.
  if (text[i] == '\n') {
    out += '\n';
    ++i;
    return;
  }
  out += ' ';
  // One space stands for the whole character, so a 2-byte "é" becomes a single blank.
  i += char_length(text[i]);
}

const std::array<std::string_view, 3> kEntryMembers = {"path", "name", "uri"};

bool is_entry_member(std::string_view key) {
  for (const auto member : kEntryMembers) {
    if (key == member) return true;
  }
  return false;
}

// The types the file model needs, checked while the text is read so that a
// wrong value is reported on its own line.
class WorkspaceChecks : public json_reader::Checks {
 public:
  // Only a repeated key can fail, and only "folders" at the top or path, name or uri inside an
  // entry. Other duplicates pass.
  std::optional<std::string> check_key(std::span<const json_reader::PathStep> object_path,
                                       std::string_view key, bool repeated) override {
    if (!repeated) return std::nullopt;
    const bool top = object_path.empty();
    const bool entry = is_entry(object_path);
    if ((top && key == "folders") || (entry && is_entry_member(key))) {
      return fmt::format("duplicate field `{}`", key);
    }
    return std::nullopt;
  }

  std::optional<std::string> check_value(std::span<const json_reader::PathStep> path,
                                         const Json& value) override {
    // Each level of the model is matched by its path: the root, the folders array, each entry,
    // then an entry's members. Values at other paths are not checked.
    if (path.empty()) {
      if (!value.is_object()) return json_reader::invalid_type(value, "struct WorkspaceFile");
    } else if (path.size() == 1 && is_folders(path[0])) {
      if (!value.is_array()) return json_reader::invalid_type(value, "a sequence");
    } else if (is_entry(path)) {
      if (!value.is_object()) return json_reader::invalid_type(value, "struct WorkspaceFolder");
    } else if (path.size() == 3 && is_entry(path.first(2)) && is_entry_member(path[2].key)) {
      if (!value.is_null() && !value.is_string()) return json_reader::invalid_type(value, "a string");
    }
    return std::nullopt;
  }

 private:
  // in_object marks a step by key; an entry is reached by an index step (not in_object) under
  // folders.
  static bool is_folders(const json_reader::PathStep& step) {
    return step.in_object && step.key == "folders";
  }
  static bool is_entry(std::span<const json_reader::PathStep> path) {
    return path.size() == 2 && is_folders(path[0]) && !path[1].in_object;
  }
};

std::optional<std::string> text_member(const Json& entry, std::string_view key) {
  const auto it = entry.find(key);
  // check_value has already required string or null here, so get<std::string> meets only strings.
  if (it == entry.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string strip_jsonc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // A string, copied whole; an escaped character never ends it.
      out += c;
      ++i;
      while (i < text.size()) {
        const char s = text[i];
        out += s;
        ++i;
        if (s == '\\') {
          if (i < text.size()) out += text[i++];
        } else if (s == '"') {
          break;
        }
      }
    } else if (text.substr(i).starts_with("//")) {
      while (i < text.size() && text[i] != '\n') blank(out, text, i);
    } else if (text.substr(i).starts_with("/*")) {
      // The delimiters become two blanks each. An unclosed comment is blanked to the end, with no
      // closing pair.
      out += "  ";
      i += 2;
      while (i < text.size() && !text.substr(i).starts_with("*/")) blank(out, text, i);
      if (i < text.size()) {
        out += "  ";
        i += 2;
      }
    } else if (c == ',' && closes_next(text, i + 1)) {
      // A trailing comma becomes a blank rather than being dropped, so the length stays the same.
      out += ' ';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::expected<WorkspaceFile, std::string> parse_workspace_file(std::string_view json) {
  WorkspaceChecks checks;
  // The checks are passed by pointer and live on this stack frame for the whole parse.
  const json_reader::ReadOptions options{.checks = &checks};
  auto value = json_reader::parse(json, options);
  if (!value) {
    // Only the message goes to the user; the line is given separately.
    std::string_view message = value.error().message;
    // When " at line " is not found, find returns npos and the whole message is kept. Either way
    // the line is given once, as the prefix.
    message = message.substr(0, message.find(" at line "));
    return std::unexpected(fmt::format("line {}: {}", value.error().line, message));
  }
  WorkspaceFile file;
  const auto folders = value->find("folders");
  // A file without folders is valid and yields an empty list.
  if (folders == value->end()) return file;
  for (const auto& entry : *folders) {
    file.folders.push_back(
        WorkspaceFolder{text_member(entry, "path"), text_member(entry, "name"), text_member(entry, "uri")});
  }
  return file;
}

}  // namespace quelto_app_lib::domain::code_workspace
