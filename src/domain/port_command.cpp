#include "domain/port_command.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "domain/shell_line.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::port_command {
namespace {

bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// In order of precedence when two start at the same place.
constexpr std::array<std::string_view, 6> kPortFlags = {
    "--port=", "--port ", "-p=", " -p ", "--server.port=", "PORT="};

// "PORT=" counts only at the start or after one of these.
bool is_flag_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Length of the UTF-8 character starting at bytes[i].
std::size_t char_length(std::string_view bytes, std::size_t i) {
  std::size_t n = 1;
  while (i + n < bytes.size() && (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool is_white_space_char(std::string_view character) { return text::trim_white_space(character).empty(); }

std::string_view skip_leading_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto n = char_length(text, i);
    if (!is_white_space_char(text.substr(i, n))) break;
    i += n;
  }
  return text.substr(i);
}

// The first run of characters that are not white space.
std::string_view first_word(std::string_view command) {
  const auto text = skip_leading_white_space(command);
  std::size_t end = 0;
  while (end < text.size()) {
    const auto n = char_length(text, end);
    if (is_white_space_char(text.substr(end, n))) break;
    end += n;
  }
  return text.substr(0, end);
}

struct FlagAt {
  std::string_view flag;
  std::size_t position;
};

std::optional<FlagAt> earliest_flag(std::string_view rest) {
  std::optional<FlagAt> best;
  for (const auto flag : kPortFlags) {
    const auto position = rest.find(flag);
    if (position == std::string_view::npos) continue;
    if (flag == "PORT=" && position > 0 && !is_flag_separator(rest[position - 1])) continue;
    if (!best || position < best->position) best = FlagAt{flag, position};
  }
  return best;
}

// The command without a leading "PORT=" assignment, its digits and the white
// space after them.
std::string_view without_leading_port(std::string_view command) {
  if (!command.starts_with("PORT=")) return command;
  std::size_t i = 5;
  while (i < command.size() && is_digit(command[i])) ++i;
  return skip_leading_white_space(command.substr(i));
}

std::string with_comment(std::string code, std::string_view comment) {
  if (comment.empty()) return code;
  code.push_back(' ');
  code.append(comment);
  return code;
}

}  // namespace

bool contains_word(std::string_view text, std::string_view word) {
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(word, from);
    if (at == std::string_view::npos) return false;
    const bool clear_before = at == 0 || !is_word_byte(text[at - 1]);
    const auto end = at + word.size();
    const bool clear_after = end >= text.size() || !is_word_byte(text[end]);
    if (clear_before && clear_after) return true;
    from = at + 1;
  }
}

bool is_dev_command(std::string_view command) {
  std::string lowered(text::trim_white_space(command));
  for (auto& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (contains_word(lowered, "build")) return false;
  if (!contains_word(lowered, "watch")) return true;
  return contains_word(lowered, "serve") || contains_word(lowered, "start") || contains_word(lowered, "dev");
}

std::string apply_port(std::string_view command, std::uint16_t port, std::string_view kind) {
  const std::string port_text = std::to_string(port);
  // Flags are looked for in the code only: one in a comment changes nothing
  // that runs.
  const auto shape = shell_line::shape_of(command);
  std::string out;
  std::string_view rest = shape.code;
  for (;;) {
    const auto found = earliest_flag(rest);
    if (!found) {
      out.append(rest);
      break;
    }
    out.append(rest.substr(0, found->position));
    out.append(found->flag);
    out.append(port_text);
    const auto after = rest.substr(found->position + found->flag.size());
    std::size_t digits = 0;
    while (digits < after.size() && is_digit(after[digits])) ++digits;
    if (digits == 0) {
      out.append(after);
      break;
    }
    rest = after.substr(digits);
  }
  const auto general = kind != "SpringBoot" && kind != "Angular" && kind != "Flutter";
  // A variable in front of a line of several commands reaches only the
  // first: the whole line runs in a subshell that exports it, so that the
  // user's own shell is left without it. A comment is left out there: zsh
  // takes none after the subshell unless its interactive comments are on.
  if (general && shell_line::shape_of(out).several_commands) {
    return fmt::format("(export PORT={}; {})", port_text, without_leading_port(out));
  }
  if (out != shape.code) return with_comment(std::move(out), shape.comment);

  // An option added behind the line goes before its comment.
  std::string added;
  if (kind == "SpringBoot") {
    added = spring_port_flag(shape.code, port);
  } else if (kind == "Angular") {
    added = angular_port_flag(shape.code, port);
  } else if (kind == "Flutter") {
    added = fmt::format("{} --web-port {}", shape.code, port_text);
  } else {
    return fmt::format("PORT={} {}", port_text, without_leading_port(command));
  }
  return with_comment(added, shape.comment);
}

std::string angular_port_flag(std::string_view command, std::uint16_t port) {
  // The option goes to the last command of the line.
  const auto word = first_word(shell_line::shape_of(command).last_command);
  if (word == "ng" || word == "yarn") return fmt::format("{} --port {}", command, port);
  return fmt::format("{} -- --port {}", command, port);
}

std::string spring_port_flag(std::string_view command, std::uint16_t port) {
  if (command.find("mvn") != std::string_view::npos) {
    return fmt::format("{} -Dspring-boot.run.arguments=--server.port={}", command, port);
  }
  return fmt::format("{} --args=--server.port={}", command, port);
}

}  // namespace quelto_app_lib::domain::port_command
