#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"

// Spring YAML files, read line by line: nested "key:" lines open parents,
// "key: value" lines are leaves named by their parents' keys joined with '.'.
namespace quelto_app_lib::domain::env_text {

struct YamlEntry {
  std::string key;
  std::string value;
  std::size_t line = 0;
  std::size_t indent = 0;
  bool operator==(const YamlEntry&) const = default;
};

std::vector<YamlEntry> yaml_entries(std::string_view text);

// The value as written after "key: ": double-quoted whenever YAML would read
// the bare text as another type or as syntax.
std::string quote_yaml_value(std::string_view value);

// Replaces the first leaf of `key`, over all the lines of its value;
// otherwise adds it under the deepest parent block that exists, or appends
// the whole path at the end. A key whose parent holds a value or a list, or
// that holds nested keys itself, is refused with a Parse error.
std::expected<std::string, EnvError> set_yaml_variable(std::string_view text, std::string_view key,
                                                       std::string_view value);

// Drops the lines of the first leaf of `key`.
std::expected<std::string, EnvError> remove_yaml_variable(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
