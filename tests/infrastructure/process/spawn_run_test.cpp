/*
 * Checks that process::run feeds 1 MiB of input to a child that reads all of it, to one that
 * closes its input early, and to one that exits at once. In each case run must still return exit
 * code 0 and the child's full output.
 */
#include <gtest/gtest.h>

#include <string>

#include "infrastructure/process/spawn.hpp"

namespace {

namespace process = quelto_app_lib::infrastructure::process;

TEST(SpawnRun, InputAChildLeavesUnreadEndsNothingHere) {
  const struct {
    const char* name;
    const char* script;
    const char* out;
  } cases[] = {
      {"reads it all", "wc -c", "1048576\n"},
      // Writing on would raise SIGPIPE, which ends the process by default.
      {"closes its input and goes on", "exec 0<&-; sleep 0.2; echo done", "done\n"},
      {"ends at once", "echo gone", "gone\n"},
  };
  for (const auto& c : cases) {
    process::SpawnOptions options;
    options.argv = {"sh", "-c", c.script};
    options.input = std::string(1 << 20, 'x');
    const auto done = process::run(options);
    ASSERT_TRUE(done.has_value()) << c.name;
    EXPECT_EQ(done->status.code, 0) << c.name;
    EXPECT_EQ(done->out, c.out) << c.name;
  }
}

}  // namespace
