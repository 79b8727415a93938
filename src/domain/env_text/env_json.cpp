#include "domain/env_text/env_json.hpp"

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/json_reader.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

std::string dump(const Json& value, int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// The member's new value. A boolean or a number keeps its type when the
// value reads as one; a number only when it prints back exactly as typed
// (so "007" or "1.50" stay text, as the user wrote them).
Json member_value(const Json* existing, std::string_view value) {
  if (existing && existing->is_boolean() && (value == "true" || value == "false")) {
    return value == "true";
  }
  if (existing && existing->is_number() && is_numeric_literal(value)) {
    if (auto number = json_reader::parse_number(value); number && dump(*number) == value) {
      return *number;
    }
  }
  return std::string(value);
}

// How the file was laid out, so that writing it anew changes no more than
// the edited member: its mark, line ending, indent and final line break.
struct JsonLayout {
  std::string bom;
  std::string eol = "\n";
  int indent = 2;
  char indent_char = ' ';
  bool final_eol = true;
};

JsonLayout layout_of(std::string_view text) {
  JsonLayout layout;
  if (text.starts_with(kUtf8Bom)) layout.bom = std::string(kUtf8Bom);
  const auto lf = text.find('\n');
  if (lf == std::string_view::npos) return layout;
  if (lf > 0 && text[lf - 1] == '\r') layout.eol = "\r\n";
  const auto line = text.substr(lf + 1);
  const auto width = line.find_first_not_of(line.starts_with('\t') ? "\t" : " ");
  if (width != std::string_view::npos && width > 0 && line[width] != '\r' && line[width] != '\n') {
    layout.indent = static_cast<int>(width);
    layout.indent_char = line[0];
  }
  layout.final_eol = text::trim_white_space(text).empty() || text.ends_with('\n');
  return layout;
}

std::string write_json_text(const Json& object, const JsonLayout& layout) {
  std::string out = layout.bom;
  // The writer breaks lines only between tokens; strings hold escaped breaks.
  for (char c : object.dump(layout.indent, layout.indent_char, false, Json::error_handler_t::replace)) {
    if (c == '\n') {
      out += layout.eol;
    } else {
      out += c;
    }
  }
  if (layout.final_eol) out += layout.eol;
  return out;
}

}  // namespace

std::vector<EnvVariable> json_variables(const Json& object) {
  std::vector<EnvVariable> out;
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) {
      out.push_back({key, value.get<std::string>()});
    } else if (value.is_boolean() || value.is_number()) {
      out.push_back({key, dump(value)});
    }
  }
  return out;
}

std::expected<Json, std::string> parse_env_json(std::string_view text) {
  auto value = json_reader::parse(text);
  if (!value) return std::unexpected(json_reader::error_text(value.error()));
  if (!value->is_object()) return std::unexpected("env.json must be an object");
  return std::move(*value);
}

std::string write_json_text(const Json& object) { return dump(object, 2) + "\n"; }

std::expected<std::string, EnvError> set_json_variable(std::string_view text, std::string_view key,
                                                       std::string_view value) {
  Json object = Json::object();
  if (!text::trim_white_space(text).empty()) {
    auto parsed = parse_env_json(text);
    if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
    object = std::move(*parsed);
  }
  const std::string name(key);
  const auto found = object.find(name);
  object[name] = member_value(found == object.end() ? nullptr : &*found, value);
  return write_json_text(object, layout_of(text));
}

std::expected<std::string, EnvError> remove_json_variable(std::string_view text, std::string_view key) {
  auto parsed = parse_env_json(text);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  const auto& members = parsed->get_ref<const Json::object_t&>();
  const auto found =
      std::find_if(members.begin(), members.end(), [&](const auto& member) { return member.first == key; });
  if (found == members.end()) return std::unexpected(EnvError::variable_not_found());
  // The others keep their order, so that only the removed member's lines change.
  Json object = Json::object();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it != found) object[it->first] = it->second;
  }
  return write_json_text(object, layout_of(text));
}

}  // namespace quelto_app_lib::domain::env_text
