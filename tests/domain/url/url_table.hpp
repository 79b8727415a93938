#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/json.hpp"

namespace quelto_test {

// The cases written by make_url_table.mjs from a browser engine's URL parser:
// input, href (null when parsing fails) and whether the address is local.
inline quelto_app_lib::Json url_table() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "url_table.json");
  return quelto_app_lib::Json::parse(in)["cases"];
}

// Punycode labels that the reference engine lets through although UTS #46
// refuses them (an empty or invalid decoding); ICU refuses them too.
inline const std::set<std::string> kRefusedByUts46 = {
    "http://xn--localhost/",
    "http://xn--/",
    "http://xn--a.b/",
};

}  // namespace quelto_test
