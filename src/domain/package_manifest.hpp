#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

// What a parsed package.json tells about a project's Storybook and Swagger UI.
namespace quelto_app_lib::domain::package_manifest {

struct Script {
  std::string name;   // as written in the file
  std::string value;  // the command
};

// The script that starts Storybook: the first of "storybook", "storybook:dev",
// "start-storybook", "storybook:start" holding a text, else the first script
// in file order whose lower-cased name holds "storybook" and not "build".
std::optional<Script> storybook_script(const Json& package);

// "{manager} run {script}", the script name shell-quoted unless it is a plain
// word, because the command is run by a shell.
std::string run_script_command(std::string_view manager, std::string_view script);

// The Swagger UI path that the first matching dependency rule gives:
// @nestjs/swagger, swagger-ui-express, (@)fastify-swagger, tsoa.
std::optional<std::string> swagger_path(const Json& package);

// The port of the first script in file order, not a Storybook one, that
// passes a port option.
std::optional<std::uint16_t> script_api_port(const Json& package);

}  // namespace quelto_app_lib::domain::package_manifest
