/*
 * Turns the format, stage and error enums into the names and reply text sent out, and writes an
 * EnvFile record as a JSON object for the web UI.
 */
#include "domain/env_text/env_file.hpp"

#include <fmt/format.h>

namespace quelto_app_lib::domain::env_text {

std::string_view format_name(EnvFormat format) {
  switch (format) {
    case EnvFormat::Dotenv:
      return "dotenv";
    case EnvFormat::Json:
      return "json";
    case EnvFormat::Angular:
      return "angular";
    case EnvFormat::Properties:
      return "properties";
    case EnvFormat::Yaml:
      return "yaml";
  }
  // Values outside the enumerators fall back to the first name, as stage_label does below.
  return "dotenv";
}

std::string_view stage_label(EnvStage stage) {
  switch (stage) {
    case EnvStage::Dev:
      return "Dev";
    case EnvStage::QA:
      return "QA";
    case EnvStage::Production:
      return "Production";
  }
  return "Dev";
}

std::string env_error_text(const EnvError& error) {
  switch (error.kind) {
    case EnvError::Kind::OutsideProject:
      return "File is outside the project";
    case EnvError::Kind::NotEnvFile:
      return "This file is not an environment file for the project";
    case EnvError::Kind::InvalidName:
      return "Invalid variable name";
    case EnvError::Kind::LineBreak:
      return "Value cannot contain line breaks";
    case EnvError::Kind::VariableNotFound:
      return "Variable not found";
    case EnvError::Kind::ControlCharacter:
      return "Value cannot contain control characters";
    case EnvError::Kind::TooLarge:
      // The limit shifted right by 20 is whole MiB: 4 << 20 gives "File is larger than 4 MiB".
      return fmt::format("File is larger than {} MiB", kEnvFileLimit >> 20);
    case EnvError::Kind::Parse:
    case EnvError::Kind::Io:
      // Parse and Io carry their own message, so detail is returned as it is.
      return error.detail;
  }
  return error.detail;
}

Json write_env_file_json(const EnvFile& file) {
  Json variables = Json::array();
  for (const auto& variable : file.variables) {
    Json entry = Json::object();
    entry["key"] = variable.key;
    entry["value"] = variable.value;
    // Variables keep the record's order, each as an object with key and value.
    variables.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["path"] = file.path;
  out["format"] = format_name(file.format);
  out["label"] = file.label;
  out["variables"] = std::move(variables);
  // The error member is left out entirely when there is none, rather than written as null.
  if (file.error) out["error"] = *file.error;
  return out;
}

}  // namespace quelto_app_lib::domain::env_text
