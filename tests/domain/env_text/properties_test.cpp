#include "domain/env_text/properties.hpp"

#include <gtest/gtest.h>

#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Vars = std::vector<EnvVariable>;

TEST(PropertiesReader, ReadsKeysSeparatorsAndEscapes) {
  const std::string text =
      "# comment\n"
      "! comment\n"
      "a.b=c:d\n"
      "a:b\n"
      "k: a=b\n"
      "server.forward-headers-strategy=native\n"
      "no separator\n"
      "1bad=x\n"
      // Quotes and '#' are part of a properties value.
      "quoted=\"x y\"\n"
      "hash=a #b\n"
      "escapes=tab\\there\\\\ \\u00e9\\uD83D\\uDE00 \\:\n"
      "blanks=\\  a \\ \n"
      "escaped.eq: x\\=y\n"
      "trailing=\\\n"
      "bad.unicode=\\u12\n";
  EXPECT_EQ(properties_variables(text), (Vars{{"a.b", "c:d"},
                                              {"a", "b"},
                                              {"k", "b"},
                                              {"server.forward-headers-strategy", "native"},
                                              {"quoted", "\"x y\""},
                                              {"hash", "a #b"},
                                              {"escapes", "tab\there\\ é😀 :"},
                                              {"blanks", "  a  "},
                                              {"escaped.eq", "x=y"},
                                              {"trailing", "\\"},
                                              {"bad.unicode", "u12"}}));
}

TEST(PropertiesEditor, QuoteUsesThePropertiesEscapes) {
  struct Case {
    std::string value;
    char separator;
    std::string written;
  };
  const Case cases[] = {
      {"plain", '=', "plain"},
      {"a b", '=', "a b"},
      {"\"quoted\" #x", '=', "\"quoted\" #x"},
      {"x=y", '=', "x=y"},
      {"x=y", ':', "x\\=y"},
      {"C:\\dir", '=', "C:\\\\dir"},
      {" a ", '=', "\\ a\\ "},
      {"a\tb", '=', "a\\tb"},
      {"é😀", '=', "\\u00E9\\uD83D\\uDE00"},
      {"", '=', ""},
      {"a\x1B\x7F b", '=', "a\\u001B\\u007F b"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_properties_value(c.value, c.separator), c.written) << c.value;
}

TEST(PropertiesEditor, SetKeepsTheLineSeparator) {
  EXPECT_EQ(set_properties_variable("a: 1\n", "a", "2"), "a: 2\n");
  EXPECT_EQ(set_properties_variable("a=1\n", "a", "2"), "a=2\n");
  EXPECT_EQ(set_properties_variable("k: x=y\n", "k", "z"), "k=z\n");
  EXPECT_EQ(set_properties_variable("a: 1\n", "a", "x=y"), "a: x\\=y\n");
  EXPECT_EQ(set_properties_variable("# c\nx=1", "new.key", "v"), "# c\nx=1\nnew.key=v");
  EXPECT_EQ(set_properties_variable("a=1\na:2\n", "a", "3"), "a=3\na:3\n");
  EXPECT_EQ(set_properties_variable("server.port = 8081  \r\n", "server.port", "8082"),
            "server.port = 8082  \r\n");
  EXPECT_EQ(set_properties_variable("  a\t:\tx\n", "a", "y"), "  a\t:\ty\n");
}

TEST(PropertiesEditor, RemoveDropsEveryLineOfTheKey) {
  EXPECT_EQ(remove_properties_lines("a=1\nb=2\na: 3\n", "a"), "b=2\n");
  EXPECT_EQ(remove_properties_lines("a=1\n", "b").error().kind, EnvError::Kind::VariableNotFound);
}

}  // namespace
