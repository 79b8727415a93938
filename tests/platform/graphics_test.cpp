#include "platform/graphics.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using quelto_app_lib::platform::has_render_node;

// A display device alone renders nothing: only a render node is a GPU that
// draws. A machine without any has no folder at all.
TEST(Graphics, ARenderNodeIsAGpu) {
  const struct {
    std::vector<std::string> entries;
    bool gpu;
  } cases[] = {
      {{"card0", "renderD128", "by-path"}, true},
      {{"card0", "by-path"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    quelto_test::TempDir dri;
    for (const auto& name : c.entries) quelto_test::write_file(dri / name, "");
    EXPECT_EQ(has_render_node(dri.path()), c.gpu) << testing::PrintToString(c.entries);
  }
  quelto_test::TempDir empty;
  EXPECT_FALSE(has_render_node(empty / "dri"));
}

}  // namespace
