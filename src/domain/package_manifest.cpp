/*
 * Reads a parsed package.json to find the script that starts Storybook, the Swagger UI path its
 * dependencies imply and the port a non-Storybook script passes, and builds the shell command that
 * runs a script by name. Every lookup goes through `member`, which gives null for a non-object or
 * an absent key. A manifest with missing or oddly typed parts therefore yields nothing instead of
 * failing. Scripts and dependencies are scanned in the order the object's `items()` yields them.
 */
#include "domain/package_manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "domain/config_ports.hpp"
#include "domain/text/lower_case.hpp"

namespace quelto_app_lib::domain::package_manifest {
namespace {

// The member `key` of `value` when `value` is an object holding it.
const Json* member(const Json& value, std::string_view key) {
  // A non-object gives null, so callers can look up members on any value without checking its type
  // first.
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const Json* scripts_of(const Json& package) {
  const Json* scripts = member(package, "scripts");
  // A "scripts" member that is not an object, such as a string, counts as absent.
  return scripts && scripts->is_object() ? scripts : nullptr;
}

bool is_plain_word(std::string_view word) {
  // An empty name is not plain, so it is quoted to '' and still shows on the command line: `npm
  // run ''`.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.' || c == '/' || c == '@' || c == '+';
  });
}

std::string shell_quote(std::string_view word) {
  std::string out = "'";
  for (const char c : word) {
    // Inside single quotes only the quote itself needs care: it closes the quote, adds an escaped
    // quote and reopens, so `it's` becomes `'it'\''s'`.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace

std::optional<Script> storybook_script(const Json& package) {
  const Json* scripts = scripts_of(package);
  if (!scripts) return std::nullopt;
  // The known names are tried in this fixed order before any scan, so "storybook" wins over
  // "storybook:dev" wherever each stands in the file.
  constexpr std::array<std::string_view, 4> kKnownNames = {"storybook", "storybook:dev", "start-storybook",
                                                           "storybook:start"};
  for (const auto name : kKnownNames) {
    const Json* value = member(*scripts, name);
    if (value && value->is_string()) return Script{std::string(name), value->get<std::string>()};
  }
  for (const auto& [name, value] : scripts->items()) {
    if (!value.is_string()) continue;
    const auto lower = text::to_lower(name);
    // The fallback is case-insensitive, so "Storybook:Serve" is taken, while "build-storybook" is
    // skipped; the name is returned as written, not lower-cased.
    if (lower.find("storybook") != std::string::npos && lower.find("build") == std::string::npos) {
      return Script{name, value.get<std::string>()};
    }
  }
  return std::nullopt;
}

std::string run_script_command(std::string_view manager, std::string_view script) {
  // Example: manager "npm" with "storybook:dev" gives `npm run storybook:dev`, and with "my
  // script" gives `npm run 'my script'`.
  return fmt::format("{} run {}", manager, is_plain_word(script) ? std::string(script) : shell_quote(script));
}

std::optional<std::string> swagger_path(const Json& package) {
  // The views point into the package's own keys and stay valid only while `package` lives.
  std::vector<std::string_view> names;
  for (const auto key : {"dependencies", "devDependencies"}) {
    const Json* deps = member(package, key);
    if (!deps || !deps->is_object()) continue;
    for (const auto& [name, value] : deps->items()) names.push_back(name);
  }
  struct Rule {
    std::array<std::string_view, 2> packages;
    std::string_view path;
  };
  constexpr std::array<Rule, 4> kRules{{
      {{"@nestjs/swagger", ""}, "/api"},
      {{"swagger-ui-express", ""}, "/api-docs"},
      {{"fastify-swagger", "@fastify/swagger"}, "/documentation"},
      {{"tsoa", ""}, "/docs"},
  }};
  // Rules are outer, so rule order decides and not dependency order: a manifest with both tsoa and
  // @nestjs/swagger gives "/api".
  for (const auto& rule : kRules) {
    for (const auto name : names) {
      // The empty check keeps an empty dependency name from matching the empty second slot of a
      // rule.
      if (!name.empty() && (name == rule.packages[0] || name == rule.packages[1])) {
        return std::string(rule.path);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::uint16_t> script_api_port(const Json& package) {
  const Json* scripts = scripts_of(package);
  if (!scripts) return std::nullopt;
  for (const auto& [name, value] : scripts->items()) {
    if (!value.is_string()) continue;
    // Storybook scripts are skipped so that their port is not taken for the API's.
    if (text::to_lower(name).find("storybook") != std::string::npos) continue;
    if (auto port = config_ports::port_from_script(value.get_ref<const std::string&>())) return port;
  }
  return std::nullopt;
}

}  // namespace quelto_app_lib::domain::package_manifest
