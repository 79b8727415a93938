/*
 * Tests the documentation window helpers. doc_window_label must build a label from the kind and
 * project id. show_doc_window runs against a headless app whose emitted lines are collected as
 * JSON, so a test can see the one window message sent, or none when the address is refused.
 */
#include "infrastructure/docs/doc_window.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/json.hpp"
#include "platform/headless_app.hpp"

namespace {

using quelto_app_lib::Json;
namespace docs = quelto_app_lib::infrastructure::docs;

// Only the exact kind "storybook" gives "story-"; any other kind, including "Storybook" and "",
// gives "api-". Each character outside the kept set becomes one '-', whatever its byte length, so
// "café_2" gives "caf--2".
TEST(DocWindowLabel, ReplacesEveryOtherCharacterOnce) {
  const struct {
    const char* kind;
    const char* project_id;
    const char* label;
  } cases[] = {
      {"storybook", "shop", "story-shop"},
      {"swagger", "shop", "api-shop"},
      {"Storybook", "shop", "api-shop"},
      {"", "shop", "api-shop"},
      {"swagger", "web app::ui", "api-web-app--ui"},
      {"storybook", "caf\u00e9_2", "story-caf--2"},
      {"storybook", "\U0001F600x", "story--x"},
      {"storybook", "", "story-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(docs::doc_window_label(c.kind, c.project_id), c.label) << c.project_id;
  }
}

class ShowDocWindow : public ::testing::Test {
 protected:
  std::vector<Json> m_lines;
  // Every line the app emits is parsed and kept, so a test can count and inspect window messages.
  quelto_app_lib::platform::HeadlessApp m_app{
      "1.0.0", [this](std::string line) { m_lines.push_back(Json::parse(line)); }};
};

TEST_F(ShowDocWindow, OpensTheParsedLocalAddress) {
  // URL parsing lowercases the host and adds the root slash; the window size is fixed at 1180 by
  // 780.
  const auto shown =
      docs::show_doc_window(m_app, "shop", "Shop Storybook", "http://LOCALHOST:6006", "storybook");
  ASSERT_TRUE(shown.has_value()) << shown.error();
  ASSERT_EQ(m_lines.size(), 1u);
  EXPECT_EQ(m_lines[0]["window"], Json::parse(R"({"label":"story-shop","url":"http://localhost:6006/",
      "title":"Shop Storybook","width":1180,"height":780})"));
}

TEST_F(ShowDocWindow, TouchesNoWindowForARefusedAddress) {
  const struct {
    const char* url;
    const char* error;
  } cases[] = {
      {"http://10.0.0.5:6006/", "Only a local http URL can be opened"},
      {"file:///etc/passwd", "Only a local http URL can be opened"},
      {"localhost:6006", "Only a local http URL can be opened"},
      {"", "relative URL without a base"},
      {"http://localhost:99999/", "invalid port number"},
  };
  // Non-local hosts, other schemes and missing schemes share one message, while parse errors keep
  // their own text.
  for (const auto& c : cases) {
    const auto shown = docs::show_doc_window(m_app, "shop", "Shop", c.url, "swagger");
    ASSERT_FALSE(shown.has_value()) << c.url;
    EXPECT_EQ(shown.error(), c.error);
  }
  // A refused address must send no window message at all.
  EXPECT_TRUE(m_lines.empty());
}

}  // namespace
