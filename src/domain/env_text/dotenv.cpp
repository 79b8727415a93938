#include "domain/env_text/dotenv.hpp"

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr std::string_view kExport = "export ";

// The trimmed line without a leading "export ".
std::string_view without_export(std::string_view trimmed) {
  if (trimmed.starts_with(kExport)) trimmed.remove_prefix(kExport.size());
  return trimmed;
}

}  // namespace

std::optional<std::string> dotenv_key(std::string_view line) {
  const auto trimmed = text::trim_white_space(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  const auto rest = without_export(trimmed);
  const auto eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto key = text::trim_white_space(rest.substr(0, eq));
  if (!is_identifier(key)) return std::nullopt;
  return std::string(key);
}

std::vector<EnvVariable> dotenv_variables(std::string_view text) {
  std::vector<EnvVariable> out;
  for (auto line : text::split_lines(strip_bom(text))) {
    auto key = dotenv_key(line);
    if (!key) continue;
    const auto rest = without_export(text::trim_white_space(line));
    const auto value = text::trim_white_space(rest.substr(rest.find('=') + 1));
    out.push_back({std::move(*key), decode_value(value)});
  }
  return out;
}

std::optional<std::string> replace_dotenv_line(std::string_view line, std::string_view key,
                                               std::string_view written) {
  const auto found = dotenv_key(line);
  if (!found || *found != key) return std::nullopt;
  // Only the value changes: the indent, "export", the blanks around '=' and a
  // comment after the value stay as written.
  const auto eq = line.find('=');
  const auto span = dotenv_value_span(line.substr(eq + 1));
  std::string out(line.substr(0, eq + 1 + span.first));
  out.append(written);
  out.append(line.substr(eq + 1 + span.last));
  return out;
}

std::string set_dotenv_variable(std::string_view text, std::string_view key, std::string_view value) {
  const auto written = quote_dotenv_value(value);
  return replace_or_append_line(
      text, [&](std::string_view line) { return replace_dotenv_line(line, key, written); },
      std::string(key) + "=" + written);
}

std::expected<std::string, EnvError> remove_dotenv_lines(std::string_view text, std::string_view key) {
  return remove_key_lines(text, key, &dotenv_key);
}

}  // namespace quelto_app_lib::domain::env_text
