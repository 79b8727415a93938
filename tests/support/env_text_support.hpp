#pragma once

#include <ostream>
#include <string>

#include "domain/env_text/angular_environment.hpp"
#include "domain/env_text/env_file.hpp"
#include "domain/env_text/yaml.hpp"

// Readable failure messages for the environment-file records.
namespace quelto_app_lib::domain::env_text {

// One row of an editor table: `before` with `key` set to `value` is `after`.
struct EditCase {
  std::string name;
  std::string before;
  std::string key;
  std::string value;
  std::string after;
};

inline void PrintTo(const EnvVariable& v, std::ostream* os) { *os << v.key << "=[" << v.value << "]"; }

inline void PrintTo(const YamlEntry& e, std::ostream* os) {
  *os << e.key << "=[" << e.value << "]@" << e.line << ":" << e.indent;
}

inline void PrintTo(const EnvProperty& p, std::ostream* os) {
  *os << p.key << "=[" << p.raw << "]" << (p.literal ? "->[" + *p.literal + "]" : "");
}

}  // namespace quelto_app_lib::domain::env_text
