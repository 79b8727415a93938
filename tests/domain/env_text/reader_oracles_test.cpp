// Edits of small files in the layouts real projects use, each file judged by
// its own program's reader: python-dotenv and Node's dotenv, Java's
// Properties, the TypeScript parser and a JSON parser read the file before
// and after the edit as the listing shows it, and the edit writes exactly the
// expected bytes.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "domain/env_text/env_edit.hpp"
#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "support/env_oracles.hpp"
#include "support/env_text_support.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using quelto_test::Oracle;
using quelto_test::OracleReading;
using Rows = std::map<std::string, std::string>;

constexpr auto Set = EnvOperation::Set;
constexpr auto Delete = EnvOperation::Delete;

// One edit with its exact expected text, plus the readers that must read both the text before the
// edit and the text after it as the listing does.
struct OracleEdit {
  std::string name;
  std::string before;
  EnvOperation operation;
  std::string key;
  std::string value;
  std::string after;
  // Readers that read this file alike; the others differ on it among
  // themselves (python-dotenv and Node's dotenv on backslashes).
  std::vector<Oracle> oracles;
};

// The listing as a map: a key listed twice counts with its last value, as
// every one of these readers takes it.
Rows listed_rows(EnvFormat format, std::string_view text) {
  // Every text in these tables must parse without error, both before and after the edit.
  const auto file = parse_env_file("f", format, text);
  EXPECT_FALSE(file.error) << *file.error << "\n" << text;
  Rows out;
  for (const auto& v : file.variables) out[v.key] = v.value;
  return out;
}

// What a reader gives, as rows the listing could show: keys it reads a plain
// value for, limited to the keys the format's rows can hold.
Rows oracle_rows(Oracle oracle, const OracleReading& reading, std::string_view text) {
  // An error from an outside reader fails the comparison, since every text here should read
  // cleanly.
  EXPECT_FALSE(reading.error) << *reading.error << "\n" << text;
  Rows out;
  for (const auto& [key, value] : reading.pairs) {
    // Dotenv readers may return keys that are not identifiers; those are dropped before comparing.
    const bool dotenv = oracle == Oracle::NodeDotenv || oracle == Oracle::PythonDotenv;
    if (dotenv && !is_identifier(key)) continue;
    if (oracle == Oracle::TypeScript && !value) {
      out.erase(key);  // a later member of the name hides an earlier value
      continue;
    }
    // Members read with no plain value, or with an empty name, add no row.
    if (value && !key.empty()) out[key] = *value;
  }
  return out;
}

// The listing the edit should leave: Set replaces or adds the key's value, and Delete removes it.
Rows edited_rows(Rows rows, const OracleEdit& edit) {
  if (edit.operation == Delete) {
    rows.erase(edit.key);
  } else {
    rows[edit.key] = edit.value;
  }
  return rows;
}

// Runs every edit, checking the exact bytes and the listing model. It then collects both texts of
// each edit per reader, so each reader is called once over its whole batch.
void check(EnvFormat format, const std::vector<OracleEdit>& edits) {
  std::map<Oracle, std::vector<std::string>> texts;
  std::map<Oracle, std::vector<std::string>> names;
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    const auto edited = edit_env_text(format, edit.before, edit.key, edit.value, edit.operation);
    ASSERT_TRUE(edited) << env_error_text(edited.error());
    EXPECT_EQ(*edited, edit.after);
    // After the edit, the listing must equal the earlier listing with only this key changed.
    EXPECT_EQ(listed_rows(format, *edited), edited_rows(listed_rows(format, edit.before), edit));
    for (const auto oracle : edit.oracles) {
      // The pointer comparison labels each text as before or after for the trace.
      for (const auto* text : {&edit.before, &*edited}) {
        texts[oracle].push_back(*text);
        names[oracle].push_back(edit.name + (text == &edit.before ? " (before)" : " (after)"));
      }
    }
  }
  for (const auto& [oracle, batch] : texts) {
    // readings[i] belongs to batch[i] and names[oracle][i], since all three are filled and read in
    // the same order.
    const auto readings = quelto_test::read_with(oracle, batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      SCOPED_TRACE(names[oracle][i]);
      // The reader's rows, filtered as in oracle_rows, must equal the listing of the same text.
      EXPECT_EQ(oracle_rows(oracle, readings[i], batch[i]), listed_rows(format, batch[i])) << batch[i];
    }
  }
}

// Both dotenv readers, or just one of them for files where the two read backslashes differently.
const std::vector<Oracle> kDotenvReaders = {Oracle::PythonDotenv, Oracle::NodeDotenv};
const std::vector<Oracle> kPython = {Oracle::PythonDotenv};
const std::vector<Oracle> kNode = {Oracle::NodeDotenv};

// A double-quoted value over four lines; its inner line INNER=2 is part of the value, not a key.
const std::string kPrivateKey =
    "A=1\nPRIVATE_KEY=\"-----BEGIN KEY-----\nMIIEabc\nINNER=2\n-----END KEY-----\"\nB=2\n";
// CRLF endings inside and after a double-quoted value, with export, blanks around '=' and a
// comment.
const std::string kKeyCrlf = "export KEY = \"a\r\n  b\" # note\r\nC=3\r\n";
// A single-quoted value over two lines, followed by a comment.
const std::string kSingle = "S='x\ny' # s\nT=1\n";

// Setting INNER leaves the value holding INNER=2 alone, so a new line is appended. A bare value
// written before '#' gains a blank, which keeps #c a comment. Where X's quoted value ends in an
// escaped quote, B's a#b goes in single quotes, since a new double quote would end X's earlier
// value.
TEST(EnvReaderOracles, DotenvValuesOverSeveralLines) {
  check(
      EnvFormat::Dotenv,
      {
          {"private key replaced whole", kPrivateKey, Set, "PRIVATE_KEY", "x", "A=1\nPRIVATE_KEY=x\nB=2\n",
           kDotenvReaders},
          {"private key deleted whole", kPrivateKey, Delete, "PRIVATE_KEY", "", "A=1\nB=2\n", kDotenvReaders},
          {"a line inside the value is no key", kPrivateKey, Set, "INNER", "v", kPrivateKey + "INNER=v\n",
           kDotenvReaders},
          {"the key after it", kPrivateKey, Set, "B", "3",
           "A=1\nPRIVATE_KEY=\"-----BEGIN KEY-----\nMIIEabc\nINNER=2\n-----END KEY-----\"\nB=3\n",
           kDotenvReaders},
          {"CRLF, export and comment kept", kKeyCrlf, Set, "KEY", "v w",
           "export KEY = \"v w\" # note\r\nC=3\r\n", kDotenvReaders},
          {"CRLF deleted", kKeyCrlf, Delete, "KEY", "", "C=3\r\n", kDotenvReaders},
          {"single quotes", kSingle, Set, "S", "z", "S=z # s\nT=1\n", kDotenvReaders},
          {"single quotes deleted", kSingle, Delete, "S", "", "T=1\n", kDotenvReaders},
          {"comment right after the quote", "H=\"x\"#c\nI=1\n", Set, "H", "y", "H=y #c\nI=1\n",
           kDotenvReaders},
          {"quote without an end is one line", "U=\"open\nV=1\n", Set, "V", "2", "U=\"open\nV=2\n", kNode},
          {"escapes in double quotes", "E=\"t\\tq\\\"\\\\e\\nf\"\nF='a\\nb\\''\n", Set, "E", "a b\\",
           "E=a b\\\nF='a\\nb\\''\n", kPython},
          {"escaped quote inside a value over lines", "Q=\"say \\\"hi\nthere\\\"\"\nR=1\n", Delete, "Q", "",
           "R=1\n", kPython},
          {"only escaped quotes after the opening one", "W=\"C:\\dir\\\"\nY=1\n", Set, "Y", "2",
           "W=\"C:\\dir\\\"\nY=2\n", kDotenvReaders},
          {"a new quote would end an earlier value", "X=\"C:\\dir\\\" # n\nB=1\n", Set, "B", "a#b",
           "X=\"C:\\dir\\\" # n\nB='a#b'\n", kDotenvReaders},
          {"backslash at the end goes bare", "P=1\nZ=\"x\"\n", Set, "P", "C:\\dir\\",
           "P=C:\\dir\\\nZ=\"x\"\n", kPython},
      });
}

TEST(EnvReaderOracles, PropertiesKeysWithEscapesAndIndexes) {
  // An escaped ':' in a key and an indexed key. New keys escape ':', a leading '#' or '!', blanks,
  // '=', tabs, backslashes and non-ASCII characters, so Java reads the same name.
  const std::string text = "http\\://example.com/a=1\nseata.saga.resources[0]=x\n";
  check(EnvFormat::Properties, {
                                   {"escaped key",
                                    text,
                                    Set,
                                    "http://example.com/a",
                                    "2",
                                    "http\\://example.com/a=2\nseata.saga.resources[0]=x\n",
                                    {Oracle::JavaProperties}},
                                   {"indexed key",
                                    text,
                                    Delete,
                                    "seata.saga.resources[0]",
                                    "",
                                    "http\\://example.com/a=1\n",
                                    {Oracle::JavaProperties}},
                                   {"new key with a colon",
                                    text,
                                    Set,
                                    "http://example.com/b",
                                    "3",
                                    text + "http\\://example.com/b=3\n",
                                    {Oracle::JavaProperties}},
                                   {"new key with blanks, '=' and '#'",
                                    text,
                                    Set,
                                    "#a b=c\tü",
                                    "v",
                                    text + "\\#a\\ b\\=c\\t\\u00FC=v\n",
                                    {Oracle::JavaProperties}},
                                   {"new key starting with '!'",
                                    text,
                                    Set,
                                    "!x\\y",
                                    "v",
                                    text + "\\!x\\\\y=v\n",
                                    {Oracle::JavaProperties}},
                               });
}

const std::vector<Oracle> kTypeScript = {Oracle::TypeScript};

// TypeScript reads only the last declaration. The others sit in a line comment, a block comment, a
// string or a template literal, or carry another name. The real declaration spans several lines
// and has a type annotation.
const std::string kCommentedOut =
    "// export const environment = { a: 'old' };\n"
    "/* export const environment = { a: 'block' }; */\n"
    "const s = 'export const environment = {';\n"
    "const t = `${'`'} export const environment = {`;\n"
    "export const environmentProd = { a: 'prod' };\n"
    "export  const\n  environment: { a: string } = {\n  a: 'real',\n};\n";

// Mixes a spread, accessors, methods, a shorthand, a computed key and a joined string with plain
// properties, so each edit must find its member among shapes that carry no plain value.
const std::string kMembers =
    "import { common } from './common';\n"
    "export const environment = {\n"
    "  ...common,\n"
    "  production: false,\n"
    "  get apiUrl() { return 'x'; },\n"
    "  set apiUrl(v: string) {},\n"
    "  build() { return { a: 1 }; },\n"
    "  async load() {},\n"
    "  *ids() {},\n"
    "  common,\n"
    "  ['computed']: 1,\n"
    "  joined: 'a' + 'b',\n"
    "  name: 'app'\n"
    "};\n";

// Replaces the first occurrence of from with to, building expected texts from a base text.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string with_members(std::string_view from, std::string_view to) { return replaced(kMembers, from, to); }

// Members written with the comma at the start of the next line.
const std::string kLeading = "export const environment = {\n  a: 'x'\n  , b: 'y'\n  , c: 'z'\n};\n";
// A comma alone on a line after the last member.
const std::string kOwnComma = "export const environment = {\n  a: 'x'\n  ,\n};\n";

// With leading commas, deleting the first member also takes the comma that starts the next line,
// while deleting a later member takes its own leading comma. A member added after leading commas
// gets one too. With a duplicated a, only the later one changes, because that is the one
// TypeScript reads.
TEST(EnvReaderOracles, AngularDeclarationMembersAndCommas) {
  const std::string head = "export const environment = {\n";
  check(EnvFormat::Angular,
        {
            {"the declaration TypeScript reads", kCommentedOut, Set, "a", "new",
             replaced(kCommentedOut, "'real'", "'new'"), kTypeScript},
            {"plain property among other members", kMembers, Set, "production", "true",
             with_members("production: false", "production: true"), kTypeScript},
            {"last plain property", kMembers, Set, "name", "x", with_members("'app'", "'x'"), kTypeScript},
            {"new property after them", kMembers, Set, "extra", "1",
             with_members("'app'\n", "'app',\n  extra: 1,\n"), kTypeScript},
            {"deleted between them", kMembers, Delete, "production", "",
             with_members("  production: false,\n", ""), kTypeScript},
            {"leading commas: first", kLeading, Delete, "a", "", head + "  b: 'y'\n  , c: 'z'\n};\n",
             kTypeScript},
            {"leading commas: middle", kLeading, Delete, "b", "", head + "  a: 'x'\n  , c: 'z'\n};\n",
             kTypeScript},
            {"leading commas: last", kLeading, Delete, "c", "", head + "  a: 'x'\n  , b: 'y'\n};\n",
             kTypeScript},
            {"leading commas: added", kLeading, Set, "d", "v",
             head + "  a: 'x'\n  , b: 'y'\n  , c: 'z'\n  , d: 'v'\n};\n", kTypeScript},
            {"comma on its own line: added", kOwnComma, Set, "b", "v",
             head + "  a: 'x'\n  ,\n  b: 'v',\n};\n", kTypeScript},
            {"comma on its own line: deleted", kOwnComma, Delete, "a", "", head + "};\n", kTypeScript},
            {"a later member of the name is the one read",
             "export const environment = { a: 'x', b: 1, a: 'y' };\n", Set, "a", "z",
             "export const environment = { a: 'x', b: 1, a: 'z' };\n", kTypeScript},
            {"one line", "export const environment = { a: 1 , b: 2 };\n", Delete, "a", "",
             "export const environment = { b: 2 };\n", kTypeScript},
        });
}

// The JSON parser as the reader of env.json.
Rows json_rows(std::string_view text) {
  // Strings are taken by value and booleans and numbers by their dump; null, arrays and objects
  // are skipped. The cases below hold only integers, whose dump equals their text.
  Rows out;
  const auto document = nlohmann::ordered_json::parse(text);
  for (const auto& [key, member] : document.items()) {
    if (member.is_string()) out[key] = member.get<std::string>();
    if (member.is_boolean() || member.is_number()) out[key] = member.dump();
  }
  return out;
}

TEST(EnvReaderOracles, JsonCommasAtTheStartOfALine) {
  const std::string leading = "{\n  \"A\": \"1\"\n  , \"B\": \"2\"\n  , \"C\": \"3\"\n}\n";
  // Deleting A in {"A": 1 ,"B": 2} takes the blank and the comma after it, leaving {"B": 2}.
  // Deleting B instead takes the blank and the comma before it.
  const EditCase cases[] = {
      {"first", leading, "A", "", "{\n  \"B\": \"2\"\n  , \"C\": \"3\"\n}\n"},
      {"middle", leading, "B", "", "{\n  \"A\": \"1\"\n  , \"C\": \"3\"\n}\n"},
      {"last", leading, "C", "", "{\n  \"A\": \"1\"\n  , \"B\": \"2\"\n}\n"},
      {"added", leading, "D", "v",
       "{\n  \"A\": \"1\"\n  , \"B\": \"2\"\n  , \"C\": \"3\"\n  , \"D\": \"v\"\n}\n"},
      {"blank before the comma", "{\"A\": 1 ,\"B\": 2}", "A", "", "{\"B\": 2}"},
      {"blank before the comma, last", "{\"A\": 1 ,\"B\": 2}", "B", "", "{\"A\": 1}"},
      {"a key twice", "{\"A\": 1, \"B\": 3, \"A\": 2}", "A", "", "{\"B\": 3}"},
      {"every member", "{\n  \"A\": 1,\n  \"A\": 2\n}\n", "A", "", "{\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty value selects Delete, so none of these cases sets an empty string.
    const auto edited =
        edit_env_text(EnvFormat::Json, c.before, c.key, c.value, c.value.empty() ? Delete : Set);
    ASSERT_TRUE(edited) << env_error_text(edited.error());
    EXPECT_EQ(*edited, c.after);
    EXPECT_EQ(json_rows(*edited), listed_rows(EnvFormat::Json, *edited));
  }
}

}  // namespace
