#include "infrastructure/docs/local_url.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "domain/url/url_table.hpp"

namespace {

using quelto_app_lib::Json;
namespace docs = quelto_app_lib::infrastructure::docs;

// Three outcomes are checked. An entry marked local must parse to its listed href. A parseable
// entry that is not local must fail with the local-only message. An unparseable entry, which has a
// null href, must fail with some other message.
TEST(CheckLocalUrl, AcceptsWhatABrowserWouldOpenOnTheLoopbackHost) {
  const Json table = quelto_test::url_table();
  int accepted = 0;
  for (const auto& entry : table) {
    const auto input = entry["input"].get<std::string>();
    SCOPED_TRACE(Json(input).dump());
    const auto checked = docs::check_local_url(input);
    // Inputs in kRefusedByUts46 still go through the check, but their results are not compared.
    if (quelto_test::kRefusedByUts46.contains(input)) continue;
    if (entry["local"].get<bool>()) {
      ++accepted;
      ASSERT_TRUE(checked.has_value()) << checked.error();
      EXPECT_EQ(checked->href(), entry["href"].get<std::string>());
    } else if (!entry["href"].is_null()) {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error(), "Only a local http URL can be opened");
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_NE(checked.error(), "Only a local http URL can be opened");
    }
  }
  // At least 30 entries must be accepted, so the loop cannot pass while barely exercising the
  // local branch.
  EXPECT_GE(accepted, 30);
}

TEST(CheckLocalUrl, RefusesLookAlikes) {
  // In each URL the real host is not localhost: it hides behind a backslash or userinfo, gains a
  // suffix, trailing dot or subdomain, or the URL lacks a scheme, uses IPv6 loopback or a private
  // address, or has a file or ws scheme. Every one must fail with the local-only message rather
  // than a parse error.
  for (const std::string url :
       {"http://evil.com\\@localhost/", "http://localhost@evil.com/", "http://127.0.0.1.evil.com/",
        "localhost:6006", "http://[::1]:6006/", "http://10.0.0.5:6006/", "file:///etc/passwd",
        "http://localhost./", "http://sub.localhost/", "ws://localhost:6006/"}) {
    const auto checked = docs::check_local_url(url);
    ASSERT_FALSE(checked.has_value()) << url;
    EXPECT_EQ(checked.error(), "Only a local http URL can be opened") << url;
  }
}

// A URL ends at whitespace, including no-break and ideographic spaces. Trailing punctuation and
// quotes are dropped, an uppercase host is lowered, a bare host gains a slash, and 127.1 becomes
// 127.0.0.1. Colour codes inside the URL are stripped, so a port split by a bold code still reads
// 5173.
TEST(FindLocalUrl, ReadsServerBanners) {
  const struct {
    std::string line;
    std::optional<std::string> url;
  } cases[] = {
      {"Local: http://localhost:6006/, Network: http://192.168.1.10:6006/", "http://localhost:6006/"},
      {"Network: http://192.168.1.10:6006/", std::nullopt},
      {"(http://127.0.0.1:6006)", "http://127.0.0.1:6006/"},
      {"Ready at http://localhost:6006.", "http://localhost:6006/"},
      {"url=\"http://localhost:6006/?path=/story/a\";", "http://localhost:6006/?path=/story/a"},
      {"'http://localhost:4200'", "http://localhost:4200/"},
      {"see https://localhost:8443/docs;,.", "https://localhost:8443/docs"},
      {"https://LOCALHOST:8443 only", "https://localhost:8443/"},
      // The first http address decides, even when it is not local.
      {"http://example.com then http://localhost:6006", std::nullopt},
      // "http://" is looked for before "https://".
      {"https://localhost:1/ http://localhost:2/", "http://localhost:2/"},
      {"no address here", std::nullopt},
      {"http://", std::nullopt},
      {"http://localhost:6006\u00a0(ready)", "http://localhost:6006/"},
      {"http://localhost:6006\u3000next", "http://localhost:6006/"},
      {"http://localhost:6006\tnext", "http://localhost:6006/"},
      // Storybook's box, with and without colours.
      {"\u2502   Local:            http://localhost:6006/                \u2502", "http://localhost:6006/"},
      {"\u2502   Local:            \x1b[36mhttp://localhost:6006/\x1b[39m   \u2502",
       "http://localhost:6006/"},
      {"\u2502   On your network:  \x1b[36mhttp://192.168.1.4:6006/\x1b[39m   \u2502", std::nullopt},
      // Vite and the Angular dev server colour the port on its own.
      {"  \x1b[32m\xe2\x9e\x9c\x1b[39m  \x1b[1mLocal\x1b[22m:   "
       "\x1b[36mhttp://localhost:\x1b[1m5173\x1b[22m/\x1b[39m",
       "http://localhost:5173/"},
      {"** Angular Live Development Server is listening on localhost:4200, open your browser on "
       "http://localhost:4200/ **",
       "http://localhost:4200/"},
      // A terminal hyperlink shows its text; the target is read past.
      {"\x1b]8;;http://evil.com/\x1b\\http://localhost:6006/\x1b]8;;\x1b\\", "http://localhost:6006/"},
      {"\x1b]8;;http://localhost:1/\ahttp://localhost:6006/\x1b]8;;\a", "http://localhost:6006/"},
      {"Started on http://127.1:8080/app", "http://127.0.0.1:8080/app"},
  };
  for (const auto& c : cases) {
    // The line is dumped as JSON in failure messages so that escape bytes show up readably.
    EXPECT_EQ(docs::find_local_url(c.line), c.url) << Json(c.line).dump();
  }
}

}  // namespace
