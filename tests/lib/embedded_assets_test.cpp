#include "generated/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using quelto_app_lib::generated::embedded_asset_table;

// The web build's output as embedded: the page, five script bundles (one is
// the Markdown renderer that only the browser preview loads, one the helpers
// it shares with the rest), one style sheet, ten fonts, seven style sources
// and two logos.
TEST(EmbeddedAssets, HoldExactlyTheWebBuildsFiles) {
  const auto table = embedded_asset_table();
  std::set<std::string> styles;
  int scripts = 0, sheets = 0, fonts = 0, logos = 0, pages = 0;
  for (const auto& entry : table.entries) {
    const std::string path(entry.path);
    const bool top = std::count(path.begin(), path.end(), '/') == 1;
    if (path == "/index.html")
      ++pages;
    else if (top && path.ends_with(".js"))
      ++scripts;
    else if (top && path.ends_with(".css"))
      ++sheets;
    else if (path.starts_with("/media/"))
      ++fonts;
    else if (path.starts_with("/assets/styles/"))
      styles.insert(path.substr(15));
    else if (path.starts_with("/assets/") && path.ends_with(".svg"))
      ++logos;
    else
      ADD_FAILURE() << "unexpected file " << path;
  }
  EXPECT_EQ(table.entries.size(), 26u);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(scripts, 5);
  EXPECT_EQ(sheets, 1);
  EXPECT_EQ(fonts, 10);
  EXPECT_EQ(logos, 2);
  EXPECT_EQ(styles, (std::set<std::string>{"main.scss", "abstracts/_variables.scss",
                                           "abstracts/ _mixins.scss", "base/_base.scss", "base/_resets.scss",
                                           "components/_button.scss", "layout/_shell.scss"}));
}

}  // namespace
