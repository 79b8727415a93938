/*
 * Checks the URL parser in three ways: against cases recorded from a reference parser, against the
 * exact error text for malformed inputs, and against each field of one fully spelled-out URL.
 * parse_url returns either a URL with href() and its parts, or an error string.
 */
#include "domain/url/url.hpp"

#include <gtest/gtest.h>

#include "domain/url/url_table.hpp"

namespace {

using quelto_app_lib::Json;
using quelto_app_lib::domain::url::parse_url;

TEST(Url, AgreesWithTheReferenceParser) {
  const Json table = quelto_test::url_table();
  // Keeps a missing or truncated table from letting the loop pass with nothing checked.
  ASSERT_GE(table.size(), 100u);
  for (const auto& entry : table) {
    const auto input = entry["input"].get<std::string>();
    const auto parsed = parse_url(input);
    SCOPED_TRACE(Json(input).dump());
    if (quelto_test::kRefusedByUts46.contains(input)) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    if (entry["href"].is_null()) {
      // The streamed href() is only evaluated when the expectation fails, that is when a value is
      // present; error() on the other branch is likewise only read when there is none.
      EXPECT_FALSE(parsed.has_value()) << parsed->href();
    } else {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_EQ(parsed->href(), entry["href"].get<std::string>());
    }
  }
}

TEST(Url, NamesWhatIsWrong) {
  const struct {
    std::string input;
    std::string error;
  } cases[] = {
      {"", "relative URL without a base"},
      {"localhost", "relative URL without a base"},
      {"[::1]", "relative URL without a base"},
      {"http://", "empty host"},
      {"http://user@/", "empty host"},
      {"http://localhost:65536/", "invalid port number"},
      {"http://localhost:60a/", "invalid port number"},
      {"http://127.0.0.256/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://local host/", "invalid domain character"},
      {"http://localhost%2F/", "invalid domain character"},
      {"http://%ff/", "invalid international domain name"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_url(c.input);
    ASSERT_FALSE(parsed.has_value()) << c.input;
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

TEST(Url, KeepsThePartsApart) {
  // Traced: scheme and host come back lowercased, and "%65" stays as written. The last "@" ends
  // the user part, so the first "@" becomes part of the password, escaped as "%40". "a/.." cancels
  // out, leaving one segment.
  const auto url = parse_url("HTTP://us%65r:p@ss@LocalHost:6006/a/../b?q=1#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->username, "us%65r");
  EXPECT_EQ(url->password, "p%40ss");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 6006);
  EXPECT_EQ(url->segments, std::vector<std::string>{"b"});
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "f");
}

}  // namespace
