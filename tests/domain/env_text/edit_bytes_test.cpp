// Each edit of a real-looking file (byte-order mark, CRLF endings, comments,
// values over several lines, no final line feed) changes the bytes of the
// edited entry and nothing else, and the file reads back as expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "domain/env_text/env_edit.hpp"
#include "support/env_text_support.hpp"
#include "support/java_properties.hpp"
#include "support/yaml_document.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;

// Most fixtures start with this prefix, so readers must skip it before the first key and editors
// must leave it in place.
const std::string kBom = "\xEF\xBB\xBF";

// A format together with the full text of one file; every edit and listing below starts from this
// text.
struct Fixture {
  EnvFormat format;
  std::string text;
};

// Dotenv shapes: CRLF endings, a comment, export with blanks around '=', a single-quoted value
// followed by a comment, a '#' after a blank that ends URL's value, and a last line with no line
// feed.
const Fixture kDotenv{EnvFormat::Dotenv, kBom +
                                             "FIRST=1\r\n# comment\r\nexport NAME = 'a b' # who\r\n\r\n"
                                             "URL=http://x # note\r\nLAST=z"};
// Properties shapes: '=' and ':' separators with blanks around them, '#' and '!' comments, blanks
// after app.name's value that the listing keeps, and a doubled backslash that reads as one.
const Fixture kProperties{EnvFormat::Properties,
                          kBom +
                              "server.port = 8081\r\n# c\r\n! bang\r\napp.name:   demo  \r\n"
                              "path=C:\\\\dir\r\nlast=x"};
// Shapes of real Spring files: a list over continuation lines, a URL after
// ": " that holds '=', blanks after a value, a blank separator, and a last
// line that asks for one more.
const Fixture kPropertiesJava{
    EnvFormat::Properties,
    "management.endpoints.web.exposure.include=health,\\\n    info,\\\n    metrics\n"
    "spring.datasource.url: jdbc:mysql://h/db?useSSL=false\n"
    "spring.datasource.password=s3cret   \n"
    "server.port 8080\n"
    "app.origins=https://a,\\\n"};
// YAML shapes: dotted keys come from nesting, a double-quoted value spans two lines, there is a
// literal block and a folded block with strip chomping, and a single-quoted value holds a doubled
// quote.
const Fixture kYaml{
    EnvFormat::Yaml,
    kBom +
        "# head\r\nspring:\r\n  datasource:\r\n    url: jdbc:x # db\r\n"
        "    password: \"first\r\n      second\"\r\n  cert: |\r\n    line1\r\n    line2\r\n\r\n"
        "  note: >-\r\n    folded\r\n    text\r\nserver:\r\n  port: 8080\r\nlast: 'it''s'"};
// JSON with CRLF endings and no final line feed, holding a string, a number and a boolean.
const Fixture kJson{EnvFormat::Json,
                    kBom + "{\r\n    \"A\": \"1\",\r\n    \"N\": 2,\r\n    \"B\": true\r\n}"};
// Numbers that a double does not hold as written, and members on one line.
const Fixture kJsonNumbers{EnvFormat::Json,
                           "{\n  \"big\": 123456789012345678901234,\n  \"exp\": 1e3,\n  \"frac\": 1.50,\n"
                           "  \"line\": {\"a\": [1, \"}\"]}, \"name\": \"x\"\n}\n"};
// An Angular environment file with an import before the declaration, line and block comments
// between members, a comment after a comma, and a last member with no comma.
const Fixture kAngular{EnvFormat::Angular,
                       kBom +
                           "import x from 'y';\r\n\r\nexport const environment = {\r\n  // main\r\n"
                           "  production: false,\r\n  /* api */\r\n  apiUrl: 'http://x', // url\r\n\r\n"
                           "  timeout: 3000\r\n};"};

// Comments inside nested objects, and Unicode blanks (no-break space, form
// feed) between a value and its comma.
const Fixture kAngularNested{EnvFormat::Angular,
                             "export const environment = {\n  production: false,\n"
                             "  session: { idleTimeout: 300000 // 5 minutes\n  },\n"
                             "  oauth: { enabled: false, /* note } */ url: '' },\n"
                             "  apiUrl: 'x'\u00A0,\n  timeout: 4000\f\u3000,\n};\n"};

// One row of the table: the fixture, Set or Delete, the key and value passed to edit_env_text, and
// the single byte run the edit must change. For Delete the value is empty, and new_bytes is empty
// when the entry's bytes simply go.
struct Edit {
  const Fixture* fixture;
  EnvOperation operation;
  std::string key;
  std::string value;
  // The file after the edit is the fixture with `old_bytes` (found once)
  // replaced by `new_bytes`.
  std::string old_bytes;
  std::string new_bytes;
};

constexpr auto Set = EnvOperation::Set;
constexpr auto Delete = EnvOperation::Delete;

// Each row edits one fixture and names the one byte run that changes. Dotenv Set NEW finds no line
// for the key, so it appends after LAST=z using the file's CRLF and still writes no final line
// feed. Properties Set server.address follows a line ending in a continuation backslash, so an
// empty line comes first to keep the new entry out of app.origins, and the leading ':' of ::1 is
// escaped. JSON Delete B takes the comma before the last member, while Delete A takes its own
// comma and line.
const Edit kEdits[] = {
    {&kDotenv, Set, "FIRST", "2", "FIRST=1\r\n", "FIRST=2\r\n"},
    {&kDotenv, Set, "NAME", "c d", "'a b' # who", "\"c d\" # who"},
    {&kDotenv, Set, "URL", "y", "http://x # note", "y # note"},
    {&kDotenv, Set, "LAST", "w", "LAST=z", "LAST=w"},
    {&kDotenv, Set, "NEW", "v", "LAST=z", "LAST=z\r\nNEW=v"},
    {&kDotenv, Delete, "FIRST", "", "FIRST=1\r\n", ""},
    {&kDotenv, Delete, "LAST", "", "LAST=z", ""},

    {&kProperties, Set, "server.port", "8082", "8081", "8082"},
    {&kProperties, Set, "app.name", "a=b", "demo  ", "a=b"},
    {&kProperties, Set, "last", "é\x1B", "last=x", "last=\\u00E9\\u001B"},
    {&kProperties, Set, "new.key", "v", "last=x", "last=x\r\nnew.key=v"},
    {&kProperties, Delete, "server.port", "", "server.port = 8081\r\n", ""},

    {&kPropertiesJava, Set, "management.endpoints.web.exposure.include", "health",
     "health,\\\n    info,\\\n    metrics\n", "health\n"},
    {&kPropertiesJava, Set, "spring.datasource.url", "jdbc:mysql://h/db2", "jdbc:mysql://h/db?useSSL=false",
     "jdbc:mysql://h/db2"},
    {&kPropertiesJava, Set, "spring.datasource.password", "s3cret", "s3cret   ", "s3cret"},
    {&kPropertiesJava, Set, "server.port", "9090", "8080", "9090"},
    {&kPropertiesJava, Set, "app.origins", "https://b", "https://a,\\\n", "https://b\n"},
    {&kPropertiesJava, Set, "server.address", "::1", "https://a,\\\n",
     "https://a,\\\n\nserver.address=\\::1\n"},
    {&kPropertiesJava, Delete, "management.endpoints.web.exposure.include", "",
     "management.endpoints.web.exposure.include=health,\\\n    info,\\\n    metrics\n", ""},
    {&kPropertiesJava, Delete, "app.origins", "", "app.origins=https://a,\\\n", ""},

    {&kYaml, Set, "spring.datasource.url", "jdbc:y", "jdbc:x # db", "\"jdbc:y\" # db"},
    {&kYaml, Set, "spring.datasource.password", "p", "\"first\r\n      second\"", "p"},
    {&kYaml, Set, "spring.cert", "c", "|\r\n    line1\r\n    line2", "c"},
    {&kYaml, Set, "spring.note", "\x1B", ">-\r\n    folded\r\n    text", "\"\\e\""},
    {&kYaml, Set, "last", "x", "'it''s'", "x"},
    {&kYaml, Set, "spring.datasource.user", "sa", "second\"\r\n", "second\"\r\n    user: sa\r\n"},
    {&kYaml, Set, "spring.jpa.show", "1", "    text\r\n", "    text\r\n  jpa:\r\n    show: 1\r\n"},
    {&kYaml, Set, "top", "1", "'it''s'", "'it''s'\r\ntop: 1"},
    {&kYaml, Delete, "spring.cert", "", "  cert: |\r\n    line1\r\n    line2\r\n", ""},
    {&kYaml, Delete, "spring.datasource.password", "", "    password: \"first\r\n      second\"\r\n", ""},
    {&kYaml, Delete, "last", "", "last: 'it''s'", ""},

    {&kJson, Set, "A", "x", "\"1\"", "\"x\""},
    {&kJson, Set, "N", "3", "2", "3"},
    {&kJson, Set, "A", "\x1B\u2028", "\"1\"", "\"\\u001b\u2028\""},
    {&kJson, Set, "C", "v", "true\r\n", "true,\r\n    \"C\": \"v\"\r\n"},
    {&kJson, Delete, "B", "", ",\r\n    \"B\": true", ""},
    {&kJson, Delete, "A", "", "    \"A\": \"1\",\r\n", ""},

    {&kJsonNumbers, Set, "name", "y", "\"x\"", "\"y\""},
    {&kJsonNumbers, Set, "big", "123456789012345678901235", "123456789012345678901234",
     "123456789012345678901235"},
    {&kJsonNumbers, Set, "exp", "2E-3", "1e3", "2E-3"},
    {&kJsonNumbers, Set, "frac", "1.5x", "1.50", "\"1.5x\""},
    {&kJsonNumbers, Set, "line", "v", "{\"a\": [1, \"}\"]}", "\"v\""},
    {&kJsonNumbers, Set, "NEW", "1", "\"x\"\n", "\"x\", \"NEW\": \"1\"\n"},
    {&kJsonNumbers, Delete, "big", "", "  \"big\": 123456789012345678901234,\n", ""},
    {&kJsonNumbers, Delete, "line", "", "\"line\": {\"a\": [1, \"}\"]}, ", ""},
    {&kJsonNumbers, Delete, "name", "", ", \"name\": \"x\"", ""},

    {&kAngular, Set, "production", "true", "false", "true"},
    {&kAngular, Set, "apiUrl", "it's\x1B", "'http://x'", "'it\\'s\\x1B'"},
    {&kAngular, Set, "timeout", "5", "3000", "5"},
    {&kAngular, Set, "debug", "true", "3000\r\n", "3000,\r\n  debug: true,\r\n"},
    {&kAngular, Delete, "apiUrl", "", "  apiUrl: 'http://x', // url\r\n", ""},
    {&kAngular, Delete, "timeout", "", "  timeout: 3000\r\n", ""},

    {&kAngularNested, Set, "apiUrl", "y", "'x'", "'y'"},
    {&kAngularNested, Set, "timeout", "abc", "4000", "'abc'"},
    {&kAngularNested, Set, "production", "true", "production: false", "production: true"},
    {&kAngularNested, Set, "debug", "true", "4000\f\u3000,\n", "4000\f\u3000,\n  debug: true,\n"},
    {&kAngularNested, Delete, "session", "", "  session: { idleTimeout: 300000 // 5 minutes\n  },\n", ""},
    {&kAngularNested, Delete, "apiUrl", "", "  apiUrl: 'x'\u00A0,\n", ""},
    {&kAngularNested, Delete, "timeout", "", "  timeout: 4000\f\u3000,\n", ""},
};

// Builds the exact text the edit must produce. old_bytes must occur exactly once in the fixture,
// and that occurrence is swapped for new_bytes; a second match would make the expected text
// ambiguous, so the row fails.
std::string expected_text(const Edit& edit) {
  std::string text = edit.fixture->text;
  const auto at = text.find(edit.old_bytes);
  EXPECT_NE(at, std::string::npos) << edit.old_bytes;
  EXPECT_EQ(text.find(edit.old_bytes, at + 1), std::string::npos) << "not unique: " << edit.old_bytes;
  return text.replace(at, edit.old_bytes.size(), edit.new_bytes);
}

// The variables after the edit: the key gets the value (or is added), or it
// is gone; all others stay as they were.
std::vector<EnvVariable> expected_variables(std::vector<EnvVariable> before, const Edit& edit) {
  // Delete drops every listed entry of the key. Set updates the first entry with the key or
  // appends a new one. This matches the edit because each fixture lists a key at most once.
  if (edit.operation == Delete) {
    std::erase_if(before, [&](const EnvVariable& v) { return v.key == edit.key; });
  } else {
    const auto found = std::find_if(before.begin(), before.end(), [&](auto& v) { return v.key == edit.key; });
    if (found == before.end()) {
      before.push_back({edit.key, edit.value});
    } else {
      found->value = edit.value;
    }
  }
  std::sort(before.begin(), before.end(), [](auto& a, auto& b) { return a.key < b.key; });
  return before;
}

// Parses the edited text and requires that it reads without error, so an edit that leaves a file
// the reader rejects fails here. The result is sorted by key, as expected_variables is.
std::vector<EnvVariable> sorted_variables(std::string_view text, EnvFormat format) {
  auto file = parse_env_file("f", format, text);
  EXPECT_FALSE(file.error) << *file.error;
  std::sort(file.variables.begin(), file.variables.end(), [](auto& a, auto& b) { return a.key < b.key; });
  return file.variables;
}

// A key-to-value map of the listing; when a key repeats, the later value wins.
std::map<std::string, std::string> listed_rows(std::string_view text, EnvFormat format) {
  std::map<std::string, std::string> out;
  for (const auto& v : parse_env_file("f", format, text).variables) out[v.key] = v.value;
  return out;
}

// nlohmann's reader gives every listed member the same string or boolean,
// and the same number as the text listed for it.
void expect_json_reads_alike(std::string_view text, EnvFormat format) {
  // Only keys the listing shows are looked up, so arrays, objects and null members of the document
  // are never compared.
  const auto document = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : listed_rows(text, format)) {
    const auto& member = document.at(key);
    if (member.is_string()) {
      EXPECT_EQ(member.get<std::string>(), value) << key;
    } else if (member.is_number()) {
      // Numbers compare as parsed JSON values, because the listing keeps the text as written
      // (1.50, 1e3) while the document holds the parsed number.
      EXPECT_EQ(nlohmann::ordered_json::parse(value), member) << key;
    } else {
      // Booleans compare by their dump, for example true against the listed text true.
      EXPECT_EQ(member.dump(), value) << key;
    }
  }
}

TEST(EnvEditBytes, OnlyTheEditedEntryChanges) {
  for (const auto& edit : kEdits) {
    const auto format = edit.fixture->format;
    SCOPED_TRACE(std::string(format_name(format)) + (edit.operation == Set ? " set " : " delete ") +
                 edit.key);
    const auto before = parse_env_file("f", format, edit.fixture->text).variables;
    const auto edited = edit_env_text(format, edit.fixture->text, edit.key, edit.value, edit.operation);
    ASSERT_TRUE(edited) << env_error_text(edited.error());
    EXPECT_EQ(*edited, expected_text(edit));
    // Beyond the exact bytes, the reader must list the edited file as the model predicts: the
    // key's new value or its absence, with every other pair as before.
    EXPECT_EQ(sorted_variables(*edited, format), expected_variables(before, edit));

    if (format == EnvFormat::Yaml) {
      // A real YAML reader reads the file as our reader does.
      const auto document = quelto_test::flatten_yaml(*edited);
      // flatten_yaml reports a parse error as text; printing the edited file next to it shows what
      // the outside reader refused.
      ASSERT_TRUE(document) << document.error() << "\n" << *edited;
      std::map<std::string, std::string> listed;
      for (const auto& v : sorted_variables(*edited, format)) listed.emplace(v.key, v.value);
      EXPECT_EQ(*document, listed);
    }
    // For properties files, the Java reading must give the same key-to-value map as the listing.
    if (format == EnvFormat::Properties) {
      EXPECT_EQ(listed_rows(*edited, format), quelto_test::java_property_rows(*edited));
    }
    if (format == EnvFormat::Json) expect_json_reads_alike(*edited, format);
  }
}

TEST(EnvEditBytes, FixturesListEveryKeyFromTheFirstLine) {
  // The byte-order mark hides no key, and values over several lines read whole.
  const auto keys = [](const Fixture& f) {
    // Entries are kept in listing order and written as key=value, so the checks below also fix the
    // order in which each reader lists keys.
    std::vector<std::string> out;
    for (const auto& v : parse_env_file("f", f.format, f.text).variables)
      out.push_back(v.key + "=" + v.value);
    return out;
  };
  EXPECT_EQ(keys(kDotenv), (std::vector<std::string>{"FIRST=1", "NAME=a b", "URL=http://x", "LAST=z"}));
  EXPECT_EQ(keys(kProperties),
            (std::vector<std::string>{"server.port=8081", "app.name=demo  ", "path=C:\\dir", "last=x"}));
  // Continued lines are joined with their leading blanks dropped. A continuation at the end of the
  // file leaves app.origins ending in a comma.
  EXPECT_EQ(keys(kPropertiesJava),
            (std::vector<std::string>{"management.endpoints.web.exposure.include=health,info,metrics",
                                      "spring.datasource.url=jdbc:mysql://h/db?useSSL=false",
                                      "spring.datasource.password=s3cret   ", "server.port=8080",
                                      "app.origins=https://a,"}));
  // Numbers are listed as written, including an integer beyond 64 bits. The object member line is
  // not listed.
  EXPECT_EQ(keys(kJsonNumbers),
            (std::vector<std::string>{"big=123456789012345678901234", "exp=1e3", "frac=1.50", "name=x"}));
  // Only top-level plain values are listed: the session and oauth objects are not. The blanks
  // before the commas do not become part of the values.
  EXPECT_EQ(keys(kAngularNested), (std::vector<std::string>{"production=false", "apiUrl=x", "timeout=4000"}));
  // The two-line double-quoted value folds to a single blank. The literal block keeps its line
  // feeds, including the last. The folded block joins its lines with a blank and drops the final
  // line feed.
  EXPECT_EQ(keys(kYaml),
            (std::vector<std::string>{"spring.datasource.url=jdbc:x",
                                      "spring.datasource.password=first second", "spring.cert=line1\nline2\n",
                                      "spring.note=folded text", "server.port=8080", "last=it's"}));
  EXPECT_EQ(keys(kJson), (std::vector<std::string>{"A=1", "N=2", "B=true"}));
  EXPECT_EQ(keys(kAngular),
            (std::vector<std::string>{"production=false", "apiUrl=http://x", "timeout=3000"}));
  // An outside YAML reader agrees on the literal block, final line feed included.
  const auto yaml = quelto_test::flatten_yaml(kYaml.text);
  ASSERT_TRUE(yaml) << yaml.error();
  EXPECT_EQ(yaml->at("spring.cert"), "line1\nline2\n");
}

// Edits that must fail with the user-facing message from env_error_text: dotenv values holding
// characters the writer treats as control characters, a YAML key that would nest under a scalar,
// and a YAML mapping set to a plain value.
TEST(EnvEditBytes, RefusalsChangeNothing) {
  struct Case {
    const Fixture* fixture;
    std::string key;
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {&kDotenv, "NAME", "a\x1B", "Value cannot contain control characters"},
      {&kDotenv, "NAME", "a\u2028", "Value cannot contain control characters"},
      {&kDotenv, "NAME", "a\x7F", "Value cannot contain control characters"},
      {&kYaml, "server.port.x", "1", "server.port holds a value, not nested keys"},
      {&kYaml, "spring.cert.x", "1", "spring.cert holds a value, not nested keys"},
      {&kYaml, "spring", "1", "spring holds nested keys, not a value"},
  };
  for (const auto& c : cases) {
    const auto edited = edit_env_text(c.fixture->format, c.fixture->text, c.key, c.value, Set);
    ASSERT_FALSE(edited) << c.key;
    EXPECT_EQ(env_error_text(edited.error()), c.error);
  }
}

}  // namespace
