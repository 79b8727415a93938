#pragma once

#include <string>
#include <string_view>
#include <vector>

// The modules a Gradle settings file includes.
namespace quelto_app_lib::domain::gradle_settings {

// The quoted names of every "include" line (and of the lines an open include
// list continues on), in first-appearance order, as module paths relative to
// the build's root with '/' between their parts. Names that are empty, hold
// "..", or are absolute are dropped, so no module lies outside the build.
std::vector<std::string> module_paths(std::string_view settings);

}  // namespace quelto_app_lib::domain::gradle_settings
