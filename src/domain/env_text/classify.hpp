#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "domain/env_text/env_file.hpp"
#include "domain/env_text/project_type.hpp"

// Which files of a project are environment files, in which format, and how
// they are labelled.
namespace quelto_app_lib::domain::env_text {

// Looked for at the top of the project only, for every kind.
inline constexpr std::array<std::string_view, 6> kDotenvNames = {
    ".env", ".env.local", ".env.development", ".env.production", ".env.staging", ".env.test"};

// The format of a project-relative path ('\' taken as '/') for a project
// kind; none for any other file and for paths that are absolute or hold an
// empty or ".." part.
std::optional<EnvFormat> classify_env_file(ProjectType kind, std::string_view rel);

// The stage a name denotes, compared after small letters, a few accents
// folded and white space dropped ("Homologação" is QA).
std::optional<EnvStage> classify_environment_name(std::string_view name);

// The short label of a file: its stage, "Dart define", "Default" or a name.
std::string env_file_label(std::string_view rel, EnvFormat format);

}  // namespace quelto_app_lib::domain::env_text
