#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quelto_test {

// The scalars of a YAML text's top mapping as a real YAML reader (libyaml)
// reads them, keyed by their mapping keys joined with '.'; sequences are
// left out. A syntax error, a top value that is no mapping or a key given
// twice is the error.
std::expected<std::map<std::string, std::string>, std::string> flatten_yaml(std::string_view text);

// Every document of a YAML text as libyaml reads it: the scalars under its
// top mapping keyed by their path, mapping keys joined with '.' and list
// items as "[i]" ("routes[1].uri"); empty plain scalars (nulls) are left out.
std::expected<std::vector<std::map<std::string, std::string>>, std::string> read_yaml_documents(
    std::string_view text);

}  // namespace quelto_test
