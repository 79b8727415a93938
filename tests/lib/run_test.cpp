/*
 * Starts the built app binary with DISPLAY and WAYLAND_DISPLAY removed and a 30 second limit. The
 * app must die by SIGABRT and report the toolkit's init failure and the reporting source file on
 * stderr.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "infrastructure/process/spawn.hpp"

namespace {

namespace process = quelto_app_lib::infrastructure::process;

TEST(Startup, WithoutADisplayTheAppAbortsWithTheToolkitsReason) {
  process::SpawnOptions options;
  options.argv = {QUELTO_APP_BINARY};
  // std::nullopt removes the variable from the child's environment.
  options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  options.time_limit = std::chrono::seconds(30);
  const auto done = process::run(options);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->status.signal, SIGABRT);
  EXPECT_NE(done->err.find("Failed to initialize gtk backend!"), std::string::npos) << done->err;
  EXPECT_NE(done->err.find("gtk_shell.cpp"), std::string::npos) << done->err;
}

}  // namespace
