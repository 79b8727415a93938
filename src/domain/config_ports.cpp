/*
 * Finds port numbers in script commands, .env, .properties and YAML texts. Each reader scans its
 * own text and hands the candidate digits to parse_port, which is the only validation step. The
 * functions share no state.
 */
#include "domain/config_ports.hpp"

#include <array>

#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::config_ports {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view after(std::string_view text, std::string_view prefix) { return text.substr(prefix.size()); }

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps the uint32 from overflowing. For example, "65536" fails on
    // its last digit, while "080" gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> port_from_script(std::string_view script) {
  constexpr std::array<std::string_view, 4> kOptions = {"--port=", "--port ", "-p=", "-p "};
  for (const auto option : kOptions) {
    const auto at = script.find(option);
    if (at == std::string_view::npos) continue;
    const auto rest = text::trim_white_space_start(script.substr(at + option.size()));
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    if (auto port = parse_port(rest.substr(0, digits))) return port;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> dotenv_port(std::string_view text) {
  for (const auto raw : text::split_lines(text)) {
    const auto line = text::trim_white_space(raw);
    // The first PORT= line decides; if its value is not a port, the result is empty.
    if (line.starts_with("PORT=")) return parse_port(text::trim_white_space(after(line, "PORT=")));
  }
  return std::nullopt;
}

std::optional<std::uint16_t> properties_server_port(std::string_view text) {
  for (const auto raw : text::split_lines(text)) {
    const auto line = text::trim_white_space(raw);
    // "server.portal=1" passes the prefix test but is skipped below, because its rest does not
    // start with '='.
    if (!line.starts_with("server.port")) continue;
    const auto rest = text::trim_white_space(after(line, "server.port"));
    if (!rest.starts_with('=')) continue;
    if (auto port = parse_port(text::trim_white_space(rest.substr(1)))) return port;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> yaml_server_port(std::string_view text) {
  bool in_server = false;
  for (const auto raw : text::split_lines(text)) {
    const auto line = text::trim_white_space(raw);
    if (line.size() >= 7 && line.starts_with("server:")) {
      in_server = true;
      continue;
    }
    if (!in_server) continue;
    // Indented and blank lines stay inside the block.
    if (raw.empty() || raw.starts_with(' ') || raw.starts_with('\t') || line.empty()) {
      // Nesting depth is not tracked, so any indented "port:" counts, including one under a deeper
      // key such as "ssl:".
      if (line.starts_with("port:")) return parse_port(text::trim_white_space(after(line, "port:")));
      continue;
    }
    in_server = false;
  }
  return std::nullopt;
}

}  // namespace quelto_app_lib::domain::config_ports
