/*
 * Tests command dispatch through a constant table of CommandSpec entries, each pairing a name and
 * a Sync or Async mode with a handler. DispatchTest calls dispatch_with on a HeadlessApp and
 * collects the single reply through a Responder that signals an Answer, so an async reply can be
 * waited for. An unhandled name is answered with command_not_found. The checks cover exact name
 * matching, errors for the first bad argument in the order the handler reads them, results that
 * cannot be serialised, and the real system_info ignoring stray arguments.
 */
#include "lib/command_table.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/headless_app.hpp"

namespace {

using quelto_app_lib::CommandMode;
using quelto_app_lib::CommandSpec;
using quelto_app_lib::Json;
namespace platform = quelto_app_lib::platform;
namespace cmd = quelto_app_lib::adapters::commands;

// Echoes its arguments read in a fixed order, like a real handler would.
platform::CommandResult echo(cmd::CommandCall& call) {
  // QUELTO_TRY returns early with the read error, so path is checked before fetch is ever read.
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(flag, call.boolean("fetch"));
  return Json{{"path", path}, {"fetch", flag}};
}

// Both entries share one handler, so the sync and async paths can be compared directly.
constexpr CommandSpec kTable[] = {
    {"echo_sync", CommandMode::Sync, &echo},
    {"echo_async", CommandMode::Async, &echo},
};

struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<platform::Reply> reply;

  // The predicate also covers a reply stored before wait began, so a fast answer is not missed.
  platform::Reply wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return reply.has_value(); });
    return *reply;
  }
};

struct Dispatched {
  bool handled;
  std::optional<platform::Reply> reply;
};

class DispatchTest : public ::testing::Test {
 protected:
  platform::HeadlessApp app{"1.0.2", [](std::string) {}};

  Dispatched dispatch(std::string_view name, Json args) {
    // The shared_ptr keeps the Answer alive for as long as any copy of the responder exists,
    // whichever thread answers.
    auto answer = std::make_shared<Answer>();
    platform::Responder responder([answer](platform::Reply r) {
      std::lock_guard lock(answer->mutex);
      answer->reply = std::move(r);
      answer->cv.notify_all();
    });
    const bool handled = quelto_app_lib::dispatch_with(kTable, app, name, std::move(args), responder, false);
    if (!handled) {
      // On a miss the test sends the not-found reply itself, as a caller of dispatch_with would.
      responder.answer(std::unexpected(quelto_app_lib::command_not_found(name)));
      return {false, answer->wait()};
    }
    return {true, answer->wait()};
  }
};

TEST_F(DispatchTest, NamesMatchExactly) {
  // A change of case, surrounding spaces, a prefix and the empty name all miss.
  for (const std::string name : {"Echo_sync", "echo_sync ", " echo_sync", "echo", ""}) {
    const auto result = dispatch(name, Json::object());
    EXPECT_FALSE(result.handled) << name;
    EXPECT_EQ(result.reply->error(), "Command " + name + " not found");
  }
  EXPECT_TRUE(dispatch("echo_sync", {{"path", "/a"}, {"fetch", true}}).reply->has_value());
}

TEST_F(DispatchTest, SyncAndAsyncRejectTheFirstBadArgumentInOrder) {
  for (const std::string name : {"echo_sync", "echo_async"}) {
    // Here fetch holds text and path is missing; the error names path because it is read first.
    auto result = dispatch(name, {{"fetch", "yes"}});
    EXPECT_EQ(result.reply->error(), "invalid args `path` for command `" + name + "`: command " + name +
                                         " missing required key path");
    result = dispatch(name, {{"path", "/a"}});
    EXPECT_EQ(result.reply->error(), "invalid args `fetch` for command `" + name + "`: command " + name +
                                         " missing required key fetch");
    // Extra keys are ignored, and the reply text keeps the handler's key order.
    result = dispatch(name, {{"path", "/a"}, {"fetch", true}, {"extra", 1}});
    EXPECT_EQ(result.reply->value(), R"({"path":"/a","fetch":true})");
  }
}

TEST_F(DispatchTest, ValuesThatCannotBeWrittenFailTheCall) {
  // The handler succeeds, but the reply becomes an error mentioning UTF-8 because its result
  // cannot be written.
  const auto result = dispatch("echo_sync", {{"path", std::string("\xff")}, {"fetch", false}});
  ASSERT_FALSE(result.reply->has_value());
  EXPECT_NE(result.reply->error().find("UTF-8"), std::string::npos);
}

TEST(RealCommandTable, SystemInfoIgnoresUnknownMembers) {
  platform::HeadlessApp app{"1.0.2", [](std::string) {}};
  // An empty object, an object with unrelated keys and a null path, and an array are all accepted.
  for (Json args : {Json::object(), Json{{"a", 1}, {"path", nullptr}}, Json::array()}) {
    std::optional<platform::Reply> reply;
    platform::Responder responder([&](platform::Reply r) { reply = std::move(r); });
    ASSERT_TRUE(quelto_app_lib::dispatch_command(app, "system_info", args, responder));
    ASSERT_TRUE(reply && reply->has_value());
    // Only the start of the reply is checked, since built_at varies by build.
    EXPECT_TRUE(reply->value().starts_with(R"({"app_version":"1.0.2","built_at":)"));
  }
}

}  // namespace
