#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/env_text/env_file.hpp"
#include "domain/env_text/yaml_scalar.hpp"

// Spring YAML files, read line by line: nested "key:" lines open parents,
// "key: value" lines are leaves named by their parents' keys joined with '.',
// list items by their place as Spring names them ("routes[1].uri"). A leaf of
// a document after the first carries that document's name in front
// ("[docker] server.port": its profile, or "[document 2]"), so that every
// entry has a key of its own.
namespace quelto_app_lib::domain::env_text {

struct YamlEntry {
  std::string key;
  std::string value;
  std::size_t line = 0;
  std::size_t indent = 0;
  bool operator==(const YamlEntry&) const = default;
};

std::vector<YamlEntry> yaml_entries(std::string_view text);

// A key as the entries name them: a property key whose names may carry item
// indices ("a[0].b"; never at the end), after an optional "[document] ".
bool is_yaml_key(std::string_view key);

// Replaces the leaf of `key` in its document (the first for a key without a
// document name), over all the lines of its value; otherwise adds it under
// the deepest parent block or list item of that document that exists, or
// appends the whole path at the document's end. A key whose parent holds a
// value or a list, that holds nested keys itself, or that names a document
// or a list item the file does not have, is refused with a Parse error.
std::expected<std::string, EnvError> set_yaml_variable(std::string_view text, std::string_view key,
                                                       std::string_view value);

// Drops the lines of the leaf of `key`; a list item keeps its dash.
std::expected<std::string, EnvError> remove_yaml_variable(std::string_view text, std::string_view key);

}  // namespace quelto_app_lib::domain::env_text
