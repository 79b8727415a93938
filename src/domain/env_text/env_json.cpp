#include "domain/env_text/env_json.hpp"

#include <algorithm>
#include <map>

#include "domain/env_text/text_lines.hpp"
#include "domain/json_reader.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

// The position after the string whose opening quote is at `pos`.
std::size_t skip_string(std::string_view text, std::size_t pos) {
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The position after the value that starts at `pos`.
std::size_t skip_value(std::string_view text, std::size_t pos) {
  if (text[pos] == '"') return skip_string(text, pos);
  std::size_t depth = 0;
  std::size_t i = pos;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = skip_string(text, i);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || is_json_space(c))) {
      return i;
    }
    ++i;
  }
  return i;
}

// Where a member of the top object stands in the text.
struct Member {
  std::string key;  // decoded
  std::size_t key_start = 0;
  std::size_t key_end = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
};

struct ObjectText {
  std::size_t open = 0;
  std::size_t close = 0;
  std::vector<Member> members;
};

// The top object of a text that the JSON reader has read as an object.
ObjectText scan_object(std::string_view text) {
  ObjectText out;
  std::size_t pos = skip_space(text, text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  out.open = pos++;
  while (true) {
    pos = skip_space(text, pos);
    if (pos >= text.size() || text[pos] == '}') break;
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    Member member;
    member.key_start = pos;
    member.key_end = skip_string(text, pos);
    const auto name = json_reader::parse(text.substr(pos, member.key_end - pos));
    if (name && name->is_string()) member.key = name->get<std::string>();
    pos = skip_space(text, member.key_end) + 1;  // past the ':'
    member.value_start = skip_space(text, pos);
    member.value_end = skip_value(text, member.value_start);
    pos = member.value_end;
    out.members.push_back(std::move(member));
  }
  out.close = pos;
  return out;
}

// The member's new value text. A boolean or a number keeps its type when the
// value reads as one; a number is written as typed, since it is listed as
// written.
std::string member_value_text(const Json* existing, std::string_view value) {
  if (existing && existing->is_boolean() && (value == "true" || value == "false")) return std::string(value);
  if (existing && existing->is_number() && json_reader::parse_number(value)) return std::string(value);
  return dump(Json(std::string(value)));
}

std::size_t line_start(std::string_view text, std::size_t pos) {
  while (pos > 0 && text[pos - 1] != '\n') --pos;
  return pos;
}

bool only_blanks(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

std::expected<Json, EnvError> read_object(std::string_view text) {
  auto parsed = parse_env_json(text);
  if (!parsed) return std::unexpected(EnvError::parse(parsed.error()));
  return std::move(*parsed);
}

// Blanks, ',' and blanks: the lead of a member whose separator opens its line.
bool is_leading_comma(std::string_view lead) {
  const auto comma = lead.find_first_not_of(" \t");
  return comma != std::string_view::npos && lead[comma] == ',' && only_blanks(lead.substr(comma + 1));
}

// The text without the members of `key`, each with one of the commas beside
// it: the one up to the next member that stays, or for a member that ends up
// last the one after the member before. Whatever the layout of the
// separators, one stays between each two members. From the last member, so
// that earlier positions stay valid.
std::string without_members(std::string_view text, const ObjectText& object, std::string_view key) {
  std::string out(text);
  const auto& members = object.members;
  auto next_start = std::string_view::npos;  // the next member that stays
  for (std::size_t k = members.size(); k-- > 0;) {
    const auto& member = members[k];
    if (member.key != key) {
      next_start = member.key_start;
    } else if (next_start != std::string_view::npos) {
      out.erase(member.key_start, next_start - member.key_start);
      next_start = member.key_start;
    } else if (k > 0) {
      out.erase(members[k - 1].value_end, member.value_end - members[k - 1].value_end);
    } else {
      // The only member: with its line when it stands on one.
      const auto first = line_start(out, member.key_start);
      const bool own_line = first > object.open && only_blanks(text.substr(first, member.key_start - first));
      const auto after = skip_space(out, member.value_end);
      const auto line_end = out.find('\n', member.value_end);
      if (own_line && line_end != std::string::npos && line_end < after) {
        out.erase(first, line_end + 1 - first);
      } else {
        out.erase(member.key_start, member.value_end - member.key_start);
      }
    }
  }
  return out;
}

}  // namespace

std::expected<Json, std::string> parse_env_json(std::string_view text) {
  auto value = json_reader::parse(text);
  if (!value) return std::unexpected(json_reader::error_text(value.error()));
  if (!value->is_object()) return std::unexpected("env.json must be an object");
  return std::move(*value);
}

std::vector<EnvVariable> json_variables(std::string_view text, const Json& object) {
  // A key given twice is read with its last value.
  std::map<std::string, std::string_view, std::less<>> written;
  for (const auto& member : scan_object(text).members) {
    written[member.key] = text.substr(member.value_start, member.value_end - member.value_start);
  }
  std::vector<EnvVariable> out;
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) {
      out.push_back({key, value.get<std::string>()});
    } else if (value.is_boolean()) {
      out.push_back({key, value.get<bool>() ? "true" : "false"});
    } else if (value.is_number()) {
      const auto found = written.find(key);
      out.push_back({key, found != written.end() ? std::string(found->second) : dump(value)});
    }
  }
  return out;
}

std::expected<std::string, EnvError> set_json_variable(std::string_view text, std::string_view key,
                                                       std::string_view value) {
  const std::string name(key);
  if (text::trim_white_space(text).empty()) {
    return "{\n  " + dump(Json(name)) + ": " + member_value_text(nullptr, value) + "\n}\n";
  }
  const auto parsed = read_object(text);
  if (!parsed) return std::unexpected(parsed.error());
  const auto found = parsed->find(name);
  const auto written = member_value_text(found == parsed->end() ? nullptr : &*found, value);
  const auto object = scan_object(text);
  std::string out(text);

  // Every member of the key gets the value, from the last so that earlier
  // positions stay valid.
  bool matched = false;
  for (auto it = object.members.rbegin(); it != object.members.rend(); ++it) {
    if (it->key != key) continue;
    out.replace(it->value_start, it->value_end - it->value_start, written);
    matched = true;
  }
  if (matched) return out;

  const auto eol = line_ending_of(text);
  if (object.members.empty()) {
    return out.replace(object.open + 1, object.close - object.open - 1,
                       eol + "  " + dump(Json(name)) + ": " + written + eol);
  }
  // After the last member, laid out as it is.
  const auto& last = object.members.back();
  auto colon = text.substr(last.key_end, last.value_start - last.key_end);
  if (colon.find('\n') != std::string_view::npos) colon = ": ";
  const auto entry = dump(Json(name)) + std::string(colon) + written;
  const auto first = line_start(text, last.key_start);
  const auto lead = text.substr(first, last.key_start - first);
  if (first > object.open && only_blanks(lead))
    return out.insert(last.value_end, "," + eol + std::string(lead) + entry);
  if (first > object.open && is_leading_comma(lead))
    return out.insert(last.value_end, eol + std::string(lead) + entry);
  return out.insert(last.value_end, ", " + entry);
}

std::expected<std::string, EnvError> remove_json_variable(std::string_view text, std::string_view key) {
  const auto parsed = read_object(text);
  if (!parsed) return std::unexpected(parsed.error());
  const auto object = scan_object(text);
  const bool removed = std::any_of(object.members.begin(), object.members.end(),
                                   [&](const Member& member) { return member.key == key; });
  if (!removed) return std::unexpected(EnvError::variable_not_found());
  return without_members(text, object, key);
}

}  // namespace quelto_app_lib::domain::env_text
