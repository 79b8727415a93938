/*
 * Checks whether a branch name follows git's reference rules. Whole-name checks run first: length,
 * a leading '/' or '-', a trailing '.' or '/', the sequences "..", "@{" and "//", and any
 * backslash. Each '/'-separated component is then checked on its own for being empty, being "@",
 * starting with a dot or ending in ".lock". After UTF-8 decoding, each character is also checked
 * for control, blank or refused punctuation characters.
 */
#include "domain/git/branch_name.hpp"

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::git {
namespace {

// C0 controls, DEL and the C1 range 0x80 to 0x9F, tested on decoded code points rather than bytes.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden_character(char32_t c) {
  switch (c) {
    case U'*': case U':': case U'?': case U'[': case U'\\': case U'^': case U'~':
      return true;
    default:
      return is_control(c) || text::is_white_space(c);
  }
}

bool is_invalid_component(std::string_view component) {
  if (component.empty() || component == "@" || component.front() == '.' ||
      component.ends_with(".lock")) {
    return true;
  }
  const auto characters = text::decode_utf8(component);
  // Bytes that are no UTF-8 cannot be checked for the characters git refuses.
  if (!characters) return true;
  for (const char32_t c : *characters) {
    if (is_forbidden_character(c)) return true;
  }
  return false;
}

}  // namespace

bool has_backslash(std::string_view name) { return name.find('\\') != std::string_view::npos; }

bool has_invalid_component(std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    const auto end = name.find('/', start);
    // Without a further '/', npos as the length takes the rest of the name; e.g. "a/b" checks "a"
    // and then "b".
    if (is_invalid_component(name.substr(start, end == std::string_view::npos ? end : end - start))) {
      return true;
    }
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool is_valid_branch_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  // git itself refuses a branch called HEAD: every revision would be ambiguous.
  if (name == "HEAD") return false;
  // A leading '-' would let git read the name as an option.
  if (name.front() == '/' || name.front() == '-') return false;
  if (name.back() == '.' || name.back() == '/') return false;
  for (const std::string_view bad : {"..", "@{", "//"}) {
    if (name.find(bad) != std::string_view::npos) return false;
  }
  if (has_backslash(name)) return false;
  return !has_invalid_component(name);
}

}  // namespace quelto_app_lib::domain::git
