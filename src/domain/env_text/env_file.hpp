#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace quelto_app_lib::domain::env_text {

// Environment files are small; a bigger one is refused rather than read whole.
inline constexpr std::size_t kEnvFileLimit = std::size_t{4} << 20;

enum class EnvFormat { Dotenv, Json, Angular, Properties, Yaml };

// The lower-case name the format travels as ("dotenv").
std::string_view format_name(EnvFormat format);

enum class EnvStage { Dev, QA, Production };

// "Dev", "QA", "Production".
std::string_view stage_label(EnvStage stage);

struct EnvVariable {
  std::string key;
  std::string value;
  bool operator==(const EnvVariable&) const = default;
};

// One environment file as the web UI sees it.
struct EnvFile {
  std::string path;
  EnvFormat format = EnvFormat::Dotenv;
  std::string label;
  std::vector<EnvVariable> variables;
  // Why the text could not be read; only the JSON and Angular readers fail.
  std::optional<std::string> error;
};

struct EnvError {
  enum class Kind {
    OutsideProject,
    NotEnvFile,
    InvalidName,
    LineBreak,
    VariableNotFound,
    Parse,
    Io,
    // A dotenv value with a control character: no reader of these files
    // takes an escape for one, and raw ones split lines for some of them.
    ControlCharacter,
    // Bigger than kEnvFileLimit: neither listed nor edited.
    TooLarge,
  };
  Kind kind;
  // The carried text of Parse and Io.
  std::string detail;

  static EnvError outside_project() { return {Kind::OutsideProject, {}}; }
  static EnvError not_env_file() { return {Kind::NotEnvFile, {}}; }
  static EnvError invalid_name() { return {Kind::InvalidName, {}}; }
  static EnvError line_break() { return {Kind::LineBreak, {}}; }
  static EnvError variable_not_found() { return {Kind::VariableNotFound, {}}; }
  static EnvError parse(std::string text) { return {Kind::Parse, std::move(text)}; }
  static EnvError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static EnvError control_character() { return {Kind::ControlCharacter, {}}; }
  static EnvError too_large() { return {Kind::TooLarge, {}}; }
};

// The reply text of a failed environment-file command.
std::string env_error_text(const EnvError& error);

// The record's JSON object: path, format, label, variables and, only when
// present, error.
Json write_env_file_json(const EnvFile& file);

}  // namespace quelto_app_lib::domain::env_text
