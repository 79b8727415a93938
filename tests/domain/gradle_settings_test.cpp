/*
 * Checks that module_paths reads a Gradle settings script and returns the included module paths in
 * order, with the leading colon dropped and inner colons turned into slashes.
 */
#include "domain/gradle_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelto_app_lib::domain::gradle_settings::module_paths;
using Paths = std::vector<std::string>;

// The name labels the row on failure; paths is the exact expected list, order included.
struct SettingsCase {
  std::string name;
  std::string settings;
  Paths paths;
};

TEST(GradleSettings, CollectsIncludedModules) {
  // A trailing comma or an open "include(" carries the list onto later lines, where even an
  // includeFlat entry is taken; on their own, includeBuild and includeFlat add nothing; comment
  // lines, comment tails, empty names, ".." components, absolute paths and repeats are left out;
  // an unclosed quote keeps everything to the end as one name.
  const SettingsCase cases[] = {
      {"groovy and nested", "rootProject.name = 'x'\ninclude ':app', 'libs:core'\n", {"app", "libs/core"}},
      {"kotlin call", "include(\":api\")\ninclude(\"web\")", {"api", "web"}},
      {"open list",
       "include(\n  \":a\",\n\n  // \":gone\",\n  \":b\" // \":c\"\n)\ninclude ':d'\n",
       {"a", "b", "d"}},
      {"list closed by a lone paren", "include(\n':a',\n)\n'not-included'\n", {"a"}},
      {"trailing comma continues", "include ':a',\n        ':b'\n':c'\n", {"a", "b"}},
      {"includeBuild and includeFlat", "includeBuild '../other'\nincludeFlat 'sibling'\n", {}},
      {"but a continued list takes them", "include ':a',\nincludeFlat 'b'\n", {"a", "b"}},
      {"dots, duplicates, empties", "include '..:x', 'a/../b', ':a', 'a', ':', ''\n", {"a"}},
      {"absolute paths stay out", "include '/etc', ':/etc', 'ok'\n", {"ok"}},
      {"unclosed quote runs to the end", "include 'a, \"b\"\n", {"a, \"b\""}},
      {"comment line", "// include ':a'\n   \ninclude ':b'\r\n", {"b"}},
      {"nothing", "rootProject.name = 'x'\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(module_paths(c.settings), c.paths) << c.name;
}

}  // namespace
