// Saving a value and listing the file again gives the value back unchanged,
// for every format, and leaves every other line of the file as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "domain/env_text/classify.hpp"
#include "domain/env_text/env_edit.hpp"
#include "domain/text/lines.hpp"
#include "support/java_properties.hpp"
#include "support/yaml_document.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

// Each value must come back byte for byte. The list mixes whitespace at either end, the quote,
// comment and separator characters of every format, and runs of backslashes before letters. It
// also holds non-ASCII text and words YAML reads as numbers, booleans, nulls, anchors, tags or
// list and block indicators.
const std::string kTrickyValues[] = {
    "",
    " ",
    "  leading",
    "trailing  ",
    "a b",
    "\tx",
    "x\t",
    "nbsp\u00A0",
    "\"quoted\"",
    "'single'",
    "it's",
    "say \"hi\" now",
    "#",
    "a #b",
    "a#b",
    "=",
    "a=b",
    ":",
    "a: b",
    "http://host:8080/p?q=1&r=2#frag",
    "C:\\dir\\new",
    "\\",
    "\\\\n",
    "quoted \\new \\\\n",
    "a\\",
    "\\\"",
    "\\u0041",
    "ünïcödé ✓",
    "日本語",
    "😀",
    "007",
    "0",
    "-1",
    "1.50",
    "1e5",
    "true",
    "false",
    "yes",
    "null",
    "~",
    "- x",
    "-",
    "[a]",
    "{a}",
    "*a",
    "&a",
    "!a",
    "@a",
    "`a`",
    "%a",
    "|a",
    ">a",
    "${HOME}",
    "a,b",
};

// Characters that no line-based reader takes raw; every format but dotenv,
// which refuses them, writes them escaped.
const std::string kControlValues[] = {
    std::string(1, '\0'), "\x01", "esc\x1B[0m", "\x7F", "\u0085", "a\u2028b", "\u2029", "\u0090", "\f\v\b\a",
};

// One fixture per format: kind and file choose the reader and writer through classify_env_file,
// key names the line that holds "old", and new_key is absent from text, so each value also goes
// through the append path.
struct FormatCase {
  std::string name;
  ProjectType kind;
  std::string file;
  std::string key;
  std::string text;  // the key's line holds "old"
  std::string new_key;
};

// Around the key's line sit comments, blank lines, a quoted value with a note, colon and space
// separators, and backslash continuations. The continued properties text even ends on a continued
// line, so any stray change outside the edited line shows in the other_lines check.
const FormatCase kFormats[] = {
    {"dotenv", ProjectType::Node, ".env", "KEY", "# head\nA=1\nKEY=old\n\nB=\"x y\" # note\n", "NEW_KEY"},
    {"dotenv export", ProjectType::Node, ".env", "KEY", "export KEY=old\nB=2\n", "NEW_KEY"},
    {"properties =", ProjectType::SpringBoot, "src/main/resources/application.properties", "app.key",
     "# head\nserver.port=8080\napp.key=old\n! bang\nz=1\n", "app.new-key"},
    {"properties :", ProjectType::SpringBoot, "src/main/resources/application-dev.properties", "app.key",
     "a: 1\napp.key: old\nb: 2\n", "new.key"},
    {"properties continued", ProjectType::SpringBoot, "src/main/resources/application.properties", "app.key",
     "app.list=a,\\\n  b\napp.key old\napp.tail=x,\\\n", "app.new-key"},
    {"yaml", ProjectType::SpringBoot, "src/main/resources/application.yml", "app.key",
     "# head\napp:\n  name: x\n  key: old\n  nested:\n    deep: 1\nserver:\n  port: 8080\n", "app.new.key"},
    {"json", ProjectType::Flutter, "env.json", "KEY",
     "{\n  \"A\": \"1\",\n  \"KEY\": \"old\",\n  \"B\": 2\n}\n", "NEW_KEY"},
    {"angular", ProjectType::Angular, "src/environments/environment.dev.ts", "apiUrl",
     "import x from 'y';\n\nexport const environment = {\n  production: false,\n  apiUrl: 'old',\n"
     "  timeout: 3000,\n};\n",
     "newKey"},
};

// What the listing shows for `key` in `text`.
std::optional<std::string> listed_value(const FormatCase& format, std::string_view text,
                                        const std::string& key) {
  const auto file = parse_env_file(format.file, *classify_env_file(format.kind, format.file), text);
  // A parse error becomes a string starting with "error: ", so it fails the comparison with the
  // expected value and shows the message, unlike a bare nullopt.
  if (file.error) return "error: " + *file.error;
  for (const auto& variable : file.variables) {
    // The first variable with the key is the one reported.
    if (variable.key == key) return variable.value;
  }
  return std::nullopt;
}

std::string save(const FormatCase& format, std::string_view text, const std::string& key,
                 const std::string& value) {
  const auto edited =
      edit_env_text(*classify_env_file(format.kind, format.file), text, key, value, EnvOperation::Set);
  // On a refused edit the error text is printed and an empty string returned, so the remaining
  // checks still run and fail against that empty text.
  EXPECT_TRUE(edited) << (edited ? "" : env_error_text(edited.error()));
  return edited.value_or("");
}

// The lines of `text` except the one that holds "old".
std::vector<std::string_view> other_lines(std::string_view text, std::size_t skip) {
  auto lines = quelto_app_lib::domain::text::split_lines(text);
  // The same index is dropped from the original and from the saved text, so the comparison holds
  // only if the edit keeps the key on one line at the same position.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(skip));
  return lines;
}

// Returns the first line that contains "old", or 0 when none does; each text in kFormats has one
// such line.
std::size_t old_line(std::string_view text) {
  const auto lines = quelto_app_lib::domain::text::split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("old") != std::string_view::npos) return i;
  }
  return 0;
}

// What the file's own reader gives for `key`: java.util.Properties' rules,
// a JSON reader, or libyaml.
std::optional<std::string> java_value(std::string_view text, const std::string& key) {
  // The test-support loader follows java.util.Properties rules, so escapes, separators and
  // continuations are judged by a reader other than the app's own parser.
  const auto loaded = quelto_test::load_java_properties(text);
  if (!loaded) return "error: " + loaded.error();
  const auto found = loaded->find(key);
  if (found == loaded->end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> json_value(std::string_view text, const std::string& key) {
  // nlohmann::json::parse throws on malformed text and get<std::string> throws on a non-string
  // value; either exception fails the test.
  const auto document = nlohmann::json::parse(text);
  if (!document.contains(key)) return std::nullopt;
  return document.at(key).get<std::string>();
}

std::optional<std::string> yaml_value(std::string_view text, const std::string& key) {
  // flatten_yaml keys nested values by dotted path, so "app:\n  key: old" is found under
  // "app.key".
  const auto document = quelto_test::flatten_yaml(text);
  if (!document) return "error: " + document.error();
  const auto found = document->find(key);
  if (found == document->end()) return std::nullopt;
  return found->second;
}

TEST(EnvRoundTrip, EveryValueReadsBackAndOtherLinesStay) {
  for (const auto& format : kFormats) {
    const auto skip = old_line(format.text);
    std::vector<std::string> values(std::begin(kTrickyValues), std::end(kTrickyValues));
    // ProjectType::Node covers both dotenv fixtures, so only they skip kControlValues.
    if (format.kind != ProjectType::Node)
      values.insert(values.end(), std::begin(kControlValues), std::end(kControlValues));
    for (const auto& value : values) {
      // The brackets in the trace make leading and trailing whitespace of the value visible in
      // failure messages.
      SCOPED_TRACE(format.name + " [" + value + "]");
      const auto written = save(format, format.text, format.key, value);
      EXPECT_EQ(listed_value(format, written, format.key), value);
      EXPECT_EQ(other_lines(written, skip), other_lines(format.text, skip)) << written;
      // Only the yaml, properties and json files are also checked with an outside reader; dotenv
      // and angular rest on the listing alone.
      if (format.name == "yaml") {
        EXPECT_EQ(yaml_value(written, format.key), value) << written;
      }
      if (format.name.starts_with("properties")) {
        EXPECT_EQ(java_value(written, format.key), value) << written;
      }
      if (format.name == "json") {
        EXPECT_EQ(json_value(written, format.key), value) << written;
      }

      // Saving the value again changes nothing.
      EXPECT_EQ(save(format, written, format.key, value), written);

      // A new key reads back too, and the old one keeps its value.
      const auto added = save(format, written, format.new_key, value);
      // In the continued properties text the file ends on a backslash, so the appended key must
      // not be read as part of app.tail's value, and the edited key's own value must survive the
      // append.
      EXPECT_EQ(listed_value(format, added, format.new_key), value);
      EXPECT_EQ(listed_value(format, added, format.key), value);
      if (format.name == "yaml") {
        EXPECT_EQ(yaml_value(added, format.new_key), value) << added;
      }
      if (format.name.starts_with("properties")) {
        EXPECT_EQ(java_value(added, format.new_key), value) << added;
        EXPECT_EQ(java_value(added, format.key), value) << added;
      }
    }
  }
}

}  // namespace
