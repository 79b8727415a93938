/*
 * Checks the properties reader against Java's own reading of the same text, the value escaping
 * used when writing, and set and remove on entries, with each expected text given in full.
 */
#include "domain/env_text/properties.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/env_text_support.hpp"
#include "support/java_properties.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

// A key-to-value map in which a later entry wins; this is the shape compared with
// java_property_rows.
std::map<std::string, std::string> rows(const Vars& variables) {
  std::map<std::string, std::string> out;
  for (const auto& v : variables) out[v.key] = v.value;
  return out;
}

TEST(PropertiesReader, ReadsAsJavaDoes) {
  struct Case {
    std::string name;
    std::string text;
    Vars listed;
  };
  // The first separator is '=', ':' or a run of blanks, and blanks after it are skipped, so twice
  // = = v reads as "= v" and pad :x with tabs reads as x. Continued lines lose their leading
  // blanks, a comment line ending in a backslash does not continue, and trailing blanks stay in
  // the value.
  const Case cases[] = {
      {"separators",
       "a.b=c:d\na:b\nk: a=b\nurl: jdbc:mysql://h/db?useSSL=false\nkey value\n  pad \t:\t x\n"
       "twice = = v\njustkey\n",
       {{"a.b", "c:d"},
        {"a", "b"},
        {"k", "a=b"},
        {"url", "jdbc:mysql://h/db?useSSL=false"},
        {"key", "value"},
        {"pad", "x"},
        {"twice", "= v"},
        {"justkey", ""}}},
      {"comments, and keys with escapes and indexes",
       "# comment\n! comment\n1bad=x\nescaped\\:key=1\nserver.forward-headers-strategy=native\n"
       "http\\://example.com/a=b\nseata.saga.resources[0]=c\n\\ lead\\=\\#=d\n=no key\n",
       {{"1bad", "x"},
        {"escaped:key", "1"},
        {"server.forward-headers-strategy", "native"},
        {"http://example.com/a", "b"},
        {"seata.saga.resources[0]", "c"},
        {" lead=#", "d"}}},
      {"blanks at the end are kept",
       "password=s3cret \nblanks=\\  a \\ \n",
       {{"password", "s3cret "}, {"blanks", "  a  "}}},
      {"continuation lines",
       "include=health,\\\n    info,\\\n\t\fmetrics\nnext=1\n",
       {{"include", "health,info,metrics"}, {"next", "1"}}},
      {"continuation with CRLF", "a=x\\\r\n  y\r\nb=2\r\n", {{"a", "xy"}, {"b", "2"}}},
      {"even backslashes end the line", "a=x\\\\\nb=2\n", {{"a", "x\\"}, {"b", "2"}}},
      {"a comment does not go on", "# c \\\nb=2\n", {{"b", "2"}}},
      {"a continued line may start with #", "a=1,\\\n#2\n", {{"a", "1,#2"}}},
      {"a blank line ends a continuation", "a=1,\\\n\nb=2\n", {{"a", "1,"}, {"b", "2"}}},
      {"a continuation at the end", "a=1,\\", {{"a", "1,"}}},
      {"a key over two lines", "ser\\\n  ver.port=1\n", {{"server.port", "1"}}},
      {"separator on the next line", "key\\\n  = v\n", {{"key", "v"}}},
      {"escapes",
       "escapes=tab\\there\\\\ \\u00e9\\uD83D\\uDE00 \\:\nquoted=\"x y\"\nhash=a #b\neq: x\\=y\n",
       {{"escapes", "tab\there\\ é😀 :"}, {"quoted", "\"x y\""}, {"hash", "a #b"}, {"eq", "x=y"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto listed = properties_variables(c.text);
    EXPECT_EQ(listed, c.listed);
    // Every case must also match the Java reading, key for key.
    EXPECT_EQ(rows(listed), quelto_test::java_property_rows(c.text));
  }
  // Java refuses a whole file for a malformed \u; the listing reads it as 'u'.
  EXPECT_EQ(properties_variables("bad.unicode=\\u12\nb=2\n"), (Vars{{"bad.unicode", "u12"}, {"b", "2"}}));
}

TEST(PropertiesEditor, QuoteUsesThePropertiesEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a b", "a b"},
      {"\"quoted\" #x", "\"quoted\" #x"},
      {"x=y:z", "x=y:z"},
      {"=x", "\\=x"},
      {":x", "\\:x"},
      {"C:\\dir", "C:\\\\dir"},
      {" a ", "\\ a\\ "},
      {"a\tb\f", "a\\tb\\f"},
      {"é😀", "\\u00E9\\uD83D\\uDE00"},
      {"", ""},
      {"a\x1B\x7F b", "a\\u001B\\u007F b"},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(quote_properties_value(value), written) << value;
    // The round trip puts each written value after the key and a blank separator, so a value that
    // Java would read differently fails here.
    EXPECT_EQ(quelto_test::java_property_rows("k " + written + "\n").at("k"), value);
  }
}

TEST(PropertiesEditor, SetWritesAfterTheSeparatorAsWritten) {
  // The key's text and its separator stay as written, and only the value is replaced. Trailing
  // blanks go, a value over continuation lines becomes one line, a key split over lines is
  // rewritten whole with '=', and a key alone gains '='. After a blank separator, =x is escaped so
  // that its '=' is not read as the separator.
  const EditCase cases[] = {
      {"colon", "a: 1\n", "a", "2", "a: 2\n"},
      {"equals", "a=1\n", "a", "2", "a=2\n"},
      {"value with '='", "k: x=y\n", "k", "z=w", "k: z=w\n"},
      {"blank separator, value starting with '='", "k v\n", "k", "=x", "k \\=x\n"},
      {"key alone", "justkey\n", "justkey", "v", "justkey=v\n"},
      {"blanks around the separator", "  a\t:\tx\n", "a", "y", "  a\t:\ty\n"},
      {"every entry of the key", "a=1\na:2\n", "a", "3", "a=3\na:3\n"},
      {"trailing blanks go", "server.port = 8081  \r\n", "server.port", "8082", "server.port = 8082\r\n"},
      {"value on the next line", "key = \\\n  v\nz=1\n", "key", "w", "key = w\nz=1\n"},
      {"key over two lines", "ke\\\n  y=v\n", "key", "w", "key=w\n"},
      {"after a file without a final line feed", "# c\nx=1", "new.key", "v", "# c\nx=1\nnew.key=v"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_properties_variable(c.before, c.key, c.value), c.after) << c.name;
}

TEST(PropertiesEditor, RemoveDropsEveryEntryOfTheKey) {
  EXPECT_EQ(remove_properties_lines("a=1\nb=2\na: 3\n", "a"), "b=2\n");
  // An entry spanning continuation lines goes whole, while the blank line that ended it stays.
  EXPECT_EQ(remove_properties_lines("a=1,\\\n  2\n\nb=2\n", "a"), "\nb=2\n");
  EXPECT_EQ(remove_properties_lines("a=1\n", "b").error().kind, EnvError::Kind::VariableNotFound);
}

}  // namespace
