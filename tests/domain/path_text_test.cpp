/*
 * Tests the text-only path helpers last_name, parent and normal_form, which work on the spelling
 * of a path without touching the file system.
 */
#include "domain/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace quelto_app_lib::domain::path_text;

TEST(PathText, NamesTheLastPlainComponent) {
  // Trailing slashes and "." components are skipped; the root, an empty path, "." and a path
  // ending in ".." have no name.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"/w/app", "app"}, {"/w/app/", "app"}, {"/w/app/.", "app"}, {"w//app//", "app"},
      {"app", "app"},    {"./app", "app"},   {"/", {}},           {"", {}},
      {".", {}},         {"/w/..", {}},      {"..", {}},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(last_name(path), name) << path;
}

TEST(PathText, ParentDropsTheLastComponent) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/w/app", "/w"}, {"/w/app/", "/w"}, {"/w", "/"},  {"/", {}},       {"", {}},
      {"app", ""},      {"a/b/./", "a"},   {"./a", "."}, {"/w/..", "/w"},
  };
  for (const auto& [path, up] : cases) EXPECT_EQ(parent(path), up) << path;
}

TEST(PathText, NormalFormComparesSpellingsOfOneFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"/w/app", "/w/app"}, {"/w//app/./", "/w/app"},       {"/w/app/", "/w/app"}, {"/", "/"},
      {"//", "/"},          {"/w/x/../app", "/w/x/../app"}, {"w/app/", "w/app"},   {"", ""},
  };
  for (const auto& [path, normal] : cases) EXPECT_EQ(normal_form(path), normal) << path;
}

}  // namespace
