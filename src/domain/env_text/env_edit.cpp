/*
 * Routes each environment-file read and edit to the reader or writer of its EnvFormat, and checks
 * keys and values before they are saved. parse_env_file builds the EnvFile record from the whole
 * text. A reader failure goes into the record's error, not into the result. edit_env_text returns
 * the new text, or the EnvError of the format's writer. is_valid_key and is_single_line have no
 * state and can be called in any order.
 */
#include "domain/env_text/env_edit.hpp"

#include "domain/env_text/angular_environment.hpp"
#include "domain/env_text/classify.hpp"
#include "domain/env_text/dotenv.hpp"
#include "domain/env_text/env_json.hpp"
#include "domain/env_text/properties.hpp"
#include "domain/env_text/syntax.hpp"
#include "domain/env_text/yaml.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {

EnvFile parse_env_file(std::string_view rel, EnvFormat format, std::string_view text) {
  // The label comes from the path and format; the variables start empty and the error unset, so
  // each case fills one of them.
  EnvFile file{std::string(rel), format, env_file_label(rel, format), {}, std::nullopt};
  switch (format) {
    case EnvFormat::Dotenv:
      file.variables = dotenv_variables(text);
      break;
    case EnvFormat::Properties:
      file.variables = properties_variables(text);
      break;
    case EnvFormat::Yaml:
      for (auto& entry : yaml_entries(text)) {
        file.variables.push_back({std::move(entry.key), std::move(entry.value)});
      }
      break;
    case EnvFormat::Json: {
      // Blank or whitespace-only JSON text lists no variables and sets no error, rather than being
      // read as a parse failure.
      if (text::trim_white_space(text).empty()) break;
      auto object = parse_env_json(text);
      if (object) {
        file.variables = json_variables(text, *object);
      } else {
        file.error = std::move(object.error());
      }
      break;
    }
    case EnvFormat::Angular: {
      auto variables = angular_variables(text);
      if (variables) {
        file.variables = std::move(*variables);
      } else {
        file.error = std::move(variables.error());
      }
      break;
    }
  }
  return file;
}

std::expected<std::string, EnvError> edit_env_text(EnvFormat format, std::string_view text,
                                                   std::string_view key, std::string_view value,
                                                   EnvOperation operation) {
  const bool set = operation == EnvOperation::Set;
  switch (format) {
    case EnvFormat::Dotenv:
      // Only dotenv values are checked for control characters here; the other formats rely on
      // their own writers' escaping.
      if (set && has_control_character(value)) return std::unexpected(EnvError::control_character());
      if (set) return set_dotenv_variable(text, key, value);
      return remove_dotenv_lines(text, key);
    case EnvFormat::Properties:
      if (set) return set_properties_variable(text, key, value);
      return remove_properties_lines(text, key);
    case EnvFormat::Yaml:
      return set ? set_yaml_variable(text, key, value) : remove_yaml_variable(text, key);
    case EnvFormat::Json:
      return set ? set_json_variable(text, key, value) : remove_json_variable(text, key);
    case EnvFormat::Angular:
      return set ? set_angular_variable(text, key, value) : remove_angular_variable(text, key);
  }
  // Reached only for an EnvFormat value outside the listed enumerators.
  return std::unexpected(EnvError::not_env_file());
}

bool is_single_line(std::string_view value) {
  // The view is given length 3 so that the embedded NUL is searched for; a bare literal would end
  // at it. For example, "a\rb" gives false.
  return value.find_first_of(std::string_view("\0\n\r", 3)) == std::string_view::npos;
}

bool is_valid_key(EnvFormat format, std::string_view key) {
  switch (format) {
    case EnvFormat::Json:
    case EnvFormat::Properties:
      // Any key can be written with the escapes of the format.
      return !key.empty() && is_single_line(key);
    case EnvFormat::Yaml:
      return is_yaml_key(key);
    case EnvFormat::Dotenv:
    case EnvFormat::Angular:
      return is_identifier(key);
  }
  return false;
}

}  // namespace quelto_app_lib::domain::env_text
