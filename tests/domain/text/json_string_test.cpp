#include "domain/text/json_string.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"

namespace {

using quelto_app_lib::Json;
using quelto_app_lib::domain::text::append_json_string;

std::string as_json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(AppendJsonString, WritesWhatTheJsonLibraryWrites) {
  std::vector<std::string> texts = {"", "plain", "ünïcode ✓ 🙂", "a\"b\\c", "\x7f", "line\r\n"};
  // Every ASCII byte, alone and at each place of an eight-byte word.
  for (int c = 0; c < 0x80; ++c) {
    for (std::size_t at = 0; at < 17; ++at) {
      std::string text(17, 'x');
      text[at] = static_cast<char>(c);
      texts.push_back(text);
    }
  }
  // Bytes that look close to those escaped to a word-wide test.
  texts.push_back(std::string("\x21\x23\x5b\x5d\x1f\x20\xc3\xa9\xe2\x9c\x93", 11) + "0123456789");
  texts.push_back(std::string(3, '\0') + "tail");
  for (const auto& text : texts) EXPECT_EQ(as_json_string(text), Json(text).dump()) << Json(text).dump();
}

TEST(AppendJsonString, AppendsToWhatIsThere) {
  std::string out = "{\"data\":";
  append_json_string(out, "a\tb");
  EXPECT_EQ(out, "{\"data\":\"a\\tb\"");
}

}  // namespace
