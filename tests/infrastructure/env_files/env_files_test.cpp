/*
 * Exercises listing, saving and deleting environment-file variables for each project kind against
 * a temporary project folder that has a sibling outside folder. Each test writes files under
 * project(), then calls list_env_files, save_env_variable, delete_env_variable or
 * resolve_env_path. It then compares the returned records and the exact bytes left on disk. The
 * listed helper reduces a listing to path, format and label, and records a test failure when
 * listing errors. Link cases check that no write, whether through a file link or a folder link,
 * reaches the outside folder. Error cases check the message text and that the files keep their
 * bytes.
 */
#include "infrastructure/env_files/env_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "domain/env_text/env_file.hpp"
#include "infrastructure/env_files/env_paths.hpp"
#include "support/env_text_support.hpp"
#include "support/test_env.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelto_app_lib::infrastructure::env_files;
using quelto_app_lib::domain::env_text::env_error_text;
using quelto_app_lib::domain::env_text::EnvFormat;
using quelto_app_lib::domain::env_text::EnvVariable;
using quelto_test::write_file;
using Kind = ProjectType;

// Reads the file as raw bytes so tests can compare leading marks and carriage returns exactly. A
// missing file yields an empty string, because nothing is copied from the unopened stream.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives the error text, or the marker "(no error)" on success. An EXPECT_EQ against an expected
// message then also fails readably when the call succeeds by surprise.
template <class T>
std::string error_of(const std::expected<T, EnvError>& result) {
  return result ? std::string("(no error)") : env_error_text(result.error());
}

// Keeps only the fields the listing tests compare, leaving variables and error out so the expected
// vectors stay short.
struct Listed {
  std::string path;
  EnvFormat format;
  std::string label;
};

// Each test gets a fresh temporary folder holding project and outside. Links that leave the
// project point into outside.
class EnvFilesTest : public ::testing::Test {
 protected:
  fs::path project() const { return m_tmp / "project"; }
  fs::path outside() const { return m_tmp / "outside"; }
  void SetUp() override {
    fs::create_directories(project());
    fs::create_directories(outside());
  }
  // Keeps entries in the order list_env_files returns them. A failed listing is recorded as a test
  // failure and yields an empty vector, so the comparison that follows still runs.
  std::vector<Listed> listed(Kind kind) {
    std::vector<Listed> out;
    auto files = list_env_files(project(), kind);
    EXPECT_TRUE(files) << error_of(files);
    if (files) {
      for (const auto& f : *files) out.push_back({f.path, f.format, f.label});
    }
    return out;
  }

  quelto_test::TempDir m_tmp;
};

// EXPECT_EQ on vectors of Listed needs this, and it compares all three fields.
bool operator==(const Listed& a, const Listed& b) {
  return a.path == b.path && a.format == b.format && a.label == b.label;
}
// Lets gtest print a mismatching entry as its path and label.
void PrintTo(const Listed& l, std::ostream* os) { *os << l.path << " (" << l.label << ")"; }

// Both .env and .env.example exist, but every kind lists only .env, so the example file is never a
// candidate.
TEST_F(EnvFilesTest, ListsDotenvFilesForEveryKind) {
  EXPECT_TRUE(listed(Kind::Rust).empty());
  write_file(project() / ".env", "A=1\n");
  write_file(project() / ".env.example", "A=1\n");
  fs::create_directory(project() / ".env.local");  // a folder is no candidate
  for (auto kind : {Kind::Rust, Kind::Go, Kind::Node, Kind::Java, Kind::Unknown}) {
    EXPECT_EQ(listed(kind), (std::vector<Listed>{{".env", EnvFormat::Dotenv, ".env"}}));
  }
  // Listing also parses the content, so the single entry carries the one variable from .env.
  const auto files = list_env_files(project(), Kind::Go);
  ASSERT_TRUE(files);
  EXPECT_EQ((*files)[0].variables, (std::vector<EnvVariable>{{"A", "1"}}));
}

// env.json is written first, yet .env.production comes first because '.' sorts before 'e' by byte.
// The profile suffix becomes the label Production, while env.json gets the JSON format and the
// label Dart define.
TEST_F(EnvFilesTest, FlutterListsInByteOrder) {
  write_file(project() / "env.json", "{\"A\": 1}");
  write_file(project() / ".env.production", "");
  EXPECT_EQ(listed(Kind::Flutter), (std::vector<Listed>{{".env.production", EnvFormat::Dotenv, "Production"},
                                                        {"env.json", EnvFormat::Json, "Dart define"}}));
}

TEST_F(EnvFilesTest, AngularFolderAndFileReplacements) {
  const auto env = project() / "src/environments";
  write_file(env / "environment.ts", "export const environment = { production: true };");
  write_file(env / "environment.prod.ts", "export const environment = {};");
  write_file(env / "environment..ts", "");
  write_file(env / "environment.ts.bak", "");
  write_file(env / "environment.staging.ts", "");
  write_file(env / "environment.qa.ts", "");
  // The replacement paths use forward slashes, backslashes or a leading ./, and one names a file
  // that does not exist.
  write_file(project() / "angular.json", R"({"projects": {"app": {"configurations": [
      {"fileReplacements": [{"replace": "x", "with": "src/environments/environment.prod.ts"}]},
      {"fileReplacements": [{"replace": "x", "with": "src\\environments\\environment.staging.ts"}]},
      {"fileReplacements": [{"replace": "x", "with": "./src/environments/environment.qa.ts"}]},
      {"fileReplacements": [{"replace": "x", "with": "src/environments/environment.missing.ts"}]},
      {"with": "src/environments/environment.ts"}]}}})");
  // Five .ts files come back in byte order and the .ts.bak file is dropped. environment..ts, whose
  // middle part is empty, keeps its file name as its label. Replacements are matched whatever
  // separators they use, and the missing file adds nothing.
  EXPECT_EQ(listed(Kind::Angular),
            (std::vector<Listed>{{"src/environments/environment..ts", EnvFormat::Angular, "environment..ts"},
                                 {"src/environments/environment.prod.ts", EnvFormat::Angular, "Production"},
                                 {"src/environments/environment.qa.ts", EnvFormat::Angular, "QA"},
                                 {"src/environments/environment.staging.ts", EnvFormat::Angular, "QA"},
                                 {"src/environments/environment.ts", EnvFormat::Angular, "Production"}}));
}

TEST_F(EnvFilesTest, ReplacementsOnlyFromTheFileWhenNotInTheFolder) {
  // A file outside src/environments is not listed, even though angular.json could name such a
  // path.
  write_file(project() / "config/environment.ts", "");
  write_file(project() / "src/environments/environment.ts", "");
  // Leaves src/environments present but empty.
  fs::remove(project() / "src/environments/environment.ts");
  write_file(project() / "angular.json", R"([{"replace": 1, "with": "src/environments/environment.ts"}])");
  // The only replacement names a file that no longer exists, so nothing is listed.
  EXPECT_TRUE(listed(Kind::Angular).empty());
  write_file(project() / "src/environments/environment.ts", "");
  // Moves the real file to src/envs and puts a relative link in its old place. The link resolves
  // inside the project, so it is listed exactly once.
  fs::rename(project() / "src/environments", project() / "src/envs");
  fs::create_directories(project() / "src/environments");
  fs::create_symlink("../envs/environment.ts", project() / "src/environments/environment.ts");
  EXPECT_EQ(listed(Kind::Angular).size(), 1u);
}

// Each angular.json text is unusable: it is unparsable, a stray byte, or nested 100000 levels
// deep. The listing must neither fail nor add anything beyond environment.ts.
TEST_F(EnvFilesTest, BrokenOrDeepAngularJsonAddsNothing) {
  write_file(project() / "src/environments/environment.ts", "");
  for (const std::string text : {std::string("{ not json"), std::string("\xFF"),
                                 std::string(100000, '[') + std::string(100000, ']')}) {
    write_file(project() / "angular.json", text);
    EXPECT_EQ(listed(Kind::Angular).size(), 1u);
  }
}

// Listing runs on the thread that serves the window: no file may block it.
TEST_F(EnvFilesTest, AngularJsonThatIsNoFileAnswersAtOnce) {
  write_file(project() / "src/environments/environment.ts", "export const environment = { a: 1 };");
  const auto angular_json = project() / "angular.json";
  // A FIFO would block a plain open until a writer appears. The listing must still return with
  // only environment.ts.
  ASSERT_EQ(::mkfifo(angular_json.c_str(), 0600), 0);
  EXPECT_EQ(listed(Kind::Angular).size(), 1u);
  fs::remove(angular_json);
  // /dev/zero never ends, so reading it whole would never finish, yet the listing must answer with
  // one file.
  fs::create_symlink("/dev/zero", angular_json);
  EXPECT_EQ(listed(Kind::Angular).size(), 1u);
}

TEST_F(EnvFilesTest, AFileOverTheBoundIsReportedNotRead) {
  // One byte over kEnvFileLimit. The error text states the limit as 4 MiB.
  const std::string big(quelto_app_lib::domain::env_text::kEnvFileLimit + 1, '#');
  write_file(project() / ".env", big);
  write_file(project() / ".env.local",
             "\xEF\xBB\xBF"
             "A=1\r\n");
  const auto files = list_env_files(project(), Kind::Node);
  ASSERT_TRUE(files) << error_of(files);
  ASSERT_EQ(files->size(), 2u);
  // The oversized file is still listed, with an error and no variables, instead of failing the
  // whole listing.
  EXPECT_EQ((*files)[0].error, "File is larger than 4 MiB");
  EXPECT_TRUE((*files)[0].variables.empty());
  // The mark hides no key; a save keeps it and the line ending.
  EXPECT_EQ((*files)[1].variables, (std::vector<EnvVariable>{{"A", "1"}}));
  // Save and delete refuse the oversized file with the same error, and the file keeps its full
  // size afterwards.
  EXPECT_EQ(error_of(save_env_variable(project(), Kind::Node, ".env", "A", "1")),
            "File is larger than 4 MiB");
  EXPECT_EQ(error_of(delete_env_variable(project(), Kind::Node, ".env", "A")), "File is larger than 4 MiB");
  EXPECT_EQ(read(project() / ".env").size(), big.size());
  // Saving A again replaces A=1 in place rather than adding a second A line.
  ASSERT_TRUE(save_env_variable(project(), Kind::Node, ".env.local", "A", "2"));
  ASSERT_TRUE(save_env_variable(project(), Kind::Node, ".env.local", "B", "3"));
  EXPECT_EQ(read(project() / ".env.local"),
            "\xEF\xBB\xBF"
            "A=2\r\nB=3\r\n");
}

TEST_F(EnvFilesTest, SpringLabelsAndParseErrorsInTheRecord) {
  const auto res = project() / "src/main/resources";
  write_file(res / "application-prod.yaml", "a: 1\n");
  write_file(res / "application-homologação.properties", "a=1\n");
  write_file(res / "application-Dev Local.yml", "");
  write_file(res / "logback.xml", "");
  // Only application-<profile> files in src/main/resources are listed. .yaml and .yml map to YAML,
  // .properties maps to properties, and logback.xml is skipped. prod becomes Production, and a
  // profile that is not mapped, such as Dev Local, keeps its text as the label.
  EXPECT_EQ(listed(Kind::SpringBoot),
            (std::vector<Listed>{
                {"src/main/resources/application-Dev Local.yml", EnvFormat::Yaml, "Dev Local"},
                {"src/main/resources/application-homologação.properties", EnvFormat::Properties, "QA"},
                {"src/main/resources/application-prod.yaml", EnvFormat::Yaml, "Production"}}));
  // The env.json parses but is an array, so it is listed with that parse error recorded on the
  // entry instead of failing the listing.
  write_file(project() / "env.json", "[1]");
  const auto files = list_env_files(project(), Kind::Flutter);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].error, "env.json must be an object");
}

TEST_F(EnvFilesTest, ListingFailures) {
  // A missing project folder fails the listing with the system error text.
  EXPECT_EQ(error_of(list_env_files(m_tmp / "missing", Kind::Rust)), "No such file or directory");
  write_file(outside() / "secret.env", "TOKEN=x\n");
  write_file(project() / ".env.local", "A=1\n");
  // A .env link that points outside fails the whole listing, not only that entry, even though
  // .env.local is fine.
  fs::create_symlink(outside() / "secret.env", project() / ".env");
  EXPECT_EQ(error_of(list_env_files(project(), Kind::Rust)), "File is outside the project");
}

TEST_F(EnvFilesTest, ResolveRefusesPathsThatLeave) {
  // Each path is refused with the same error: empty, absolute, starting with a backslash, holding
  // an empty part, holding a . or .. part with either separator, or ending in a separator.
  for (const auto* rel : {"", "/etc/passwd", "\\x", "a//b", "./.env", "a/../.env", "a\\..\\b", "x/"}) {
    EXPECT_EQ(error_of(resolve_env_path(project(), rel)), "File is outside the project") << rel;
  }
  // Folders that do not exist yet are allowed. The result sits under the canonical project path,
  // with backslashes turned into forward separators.
  EXPECT_EQ(resolve_env_path(project(), "new/dir/.env"), fs::canonical(project()) / "new/dir/.env");
  EXPECT_EQ(resolve_env_path(project(), "new\\dir\\.env"), fs::canonical(project()) / "new/dir/.env");
}

// One way of placing a link so that the named file would resolve outside the project. arrange
// builds it inside a fresh project and outside pair.
struct LinkCase {
  std::string name;
  std::function<void(const fs::path& project, const fs::path& outside)> arrange;
  std::string file;
};

TEST_F(EnvFilesTest, WritesNeverLeaveTheProject) {
  // The cases are a link to an existing outside file, dangling links to outside by absolute and by
  // relative path, and a linked ancestor or parent folder of the Spring properties file.
  const LinkCase cases[] = {
      {"link to a file outside",
       [](auto& p, auto& o) {
         write_file(o / "target.env", "A=1\n");
         fs::create_symlink(o / "target.env", p / ".env");
       },
       ".env"},
      {"dangling link outside", [](auto& p, auto& o) { fs::create_symlink(o / "created.env", p / ".env"); },
       ".env"},
      {"relative dangling link outside",
       [](auto& p, auto&) { fs::create_symlink("../outside/rel.env", p / ".env"); }, ".env"},
      {"linked ancestor folder", [](auto& p, auto& o) { fs::create_directory_symlink(o, p / "src"); },
       "src/main/resources/application.properties"},
      {"linked parent folder",
       [](auto& p, auto& o) {
         fs::create_directories(p / "src/main");
         fs::create_directory_symlink(o, p / "src/main/resources");
       },
       "src/main/resources/application.properties"},
  };
  for (const auto& c : cases) {
    // Both folders are rebuilt empty for each case, so links from an earlier case cannot affect a
    // later one.
    fs::remove_all(project());
    fs::remove_all(outside());
    fs::create_directories(project());
    fs::create_directories(outside());
    c.arrange(project(), outside());
    // Cases without target.env read an empty string before and after, so the comparison still
    // holds.
    const auto before = read(outside() / "target.env");
    EXPECT_EQ(error_of(save_env_variable(project(), Kind::SpringBoot, c.file, "A", "2")),
              "File is outside the project")
        << c.name;
    EXPECT_EQ(read(outside() / "target.env"), before) << c.name;
    // None of the would-be targets may appear. This covers creation through dangling links and
    // creation of missing folders under a linked folder.
    EXPECT_FALSE(fs::exists(outside() / "created.env")) << c.name;
    EXPECT_FALSE(fs::exists(outside() / "rel.env")) << c.name;
    EXPECT_FALSE(fs::exists(outside() / "main")) << c.name;
    EXPECT_FALSE(fs::exists(outside() / "application.properties")) << c.name;
  }
}

TEST_F(EnvFilesTest, LinksInsideStayLinksAndModesStay) {
  write_file(project() / "shared/base.env", "A=1\n");
  ::chmod((project() / "shared/base.env").c_str(), 0600);
  fs::create_symlink("shared/base.env", project() / ".env");
  fs::create_symlink("config/local.env", project() / ".env.local");  // dangling, inside
  // The save writes through the inside link to shared/base.env and leaves .env as a link.
  ASSERT_TRUE(save_env_variable(project(), Kind::Node, ".env", "A", "2"));
  // The dangling inside link gets its target created, config folder included.
  ASSERT_TRUE(save_env_variable(project(), Kind::Node, ".env.local", "B", "3"));
  EXPECT_TRUE(fs::is_symlink(project() / ".env"));
  EXPECT_TRUE(fs::is_symlink(project() / ".env.local"));
  EXPECT_EQ(read(project() / "shared/base.env"), "A=2\n");
  EXPECT_EQ(read(project() / "config/local.env"), "B=3\n");
  EXPECT_EQ(fs::status(project() / "shared/base.env").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(EnvFilesTest, SaveCreatesFileAndFolders) {
  // Saving to a missing file creates it and returns the parsed record.
  auto saved = save_env_variable(project(), Kind::Go, ".env", "KEY", "value");
  ASSERT_TRUE(saved);
  EXPECT_EQ(read(project() / ".env"), "KEY=value\n");
  EXPECT_EQ(saved->variables, (std::vector<EnvVariable>{{"KEY", "value"}}));

  // Missing parent folders are created too. The application.properties file, which has no profile,
  // is labelled Default.
  saved = save_env_variable(project(), Kind::SpringBoot, "src/main/resources/application.properties",
                            "server.port", "8080");
  ASSERT_TRUE(saved);
  EXPECT_EQ(read(project() / "src/main/resources/application.properties"), "server.port=8080\n");
  EXPECT_EQ(saved->path, "src/main/resources/application.properties");
  EXPECT_EQ(saved->label, "Default");
}

TEST_F(EnvFilesTest, SaveAndDeleteErrors) {
  write_file(project() / ".env", "A=1\n");
  write_file(project() / "src/environments/environment.ts",
             "export const environment = { build: process.env.X };\n");
  write_file(project() / "env.json", "[]");
  write_file(project() / "src/main/resources/application.yml", "oyh\n");
  struct Case {
    std::string name;
    std::function<std::expected<EnvFile, EnvError>()> run;
    std::string error;
  };
  const auto p = project();
  // Line feeds, carriage returns and NUL in a value all give the same message. Dotenv and Angular
  // keys reject a dash, and JSON rejects an empty key. A file the kind does not list, or a path
  // with .., is not an environment file. An Angular key set by an expression, a JSON array and a
  // YAML scalar document cannot take the key. Delete does not check key names, so a missing file,
  // a missing key and a key with a line feed all give Variable not found.
  const Case cases[] = {
      {"line feed", [&] { return save_env_variable(p, Kind::Go, ".env", "A", "a\nb"); },
       "Value cannot contain line breaks"},
      {"carriage return", [&] { return save_env_variable(p, Kind::Go, ".env", "A", "a\rb"); },
       "Value cannot contain line breaks"},
      {"NUL", [&] { return save_env_variable(p, Kind::Go, ".env", "A", std::string("a\0b", 3)); },
       "Value cannot contain line breaks"},
      {"dash in dotenv key", [&] { return save_env_variable(p, Kind::Go, ".env", "A-B", "1"); },
       "Invalid variable name"},
      {"dash in Angular key",
       [&] { return save_env_variable(p, Kind::Angular, "src/environments/environment.ts", "a-b", "1"); },
       "Invalid variable name"},
      {"empty JSON key", [&] { return save_env_variable(p, Kind::Flutter, "env.json", "", "1"); },
       "Invalid variable name"},
      {"not an env file", [&] { return save_env_variable(p, Kind::Go, "env.json", "A", "1"); },
       "This file is not an environment file for the project"},
      {"dotdot path", [&] { return save_env_variable(p, Kind::Go, "../.env", "A", "1"); },
       "This file is not an environment file for the project"},
      {"expression",
       [&] { return save_env_variable(p, Kind::Angular, "src/environments/environment.ts", "build", "x"); },
       "build is not a simple value"},
      {"json array", [&] { return save_env_variable(p, Kind::Flutter, "env.json", "A", "1"); },
       "env.json must be an object"},
      {"yaml scalar",
       [&] {
         return save_env_variable(p, Kind::SpringBoot, "src/main/resources/application.yml", "a.b", "x");
       },
       "This document holds a value, not keys"},
      {"delete missing file", [&] { return delete_env_variable(p, Kind::Go, ".env.local", "A"); },
       "Variable not found"},
      {"delete missing key", [&] { return delete_env_variable(p, Kind::Go, ".env", "B"); },
       "Variable not found"},
      {"delete checks no key rule", [&] { return delete_env_variable(p, Kind::Go, ".env", "A\n"); },
       "Variable not found"},
  };
  // Every case runs before the disk checks below, so a partial write by any case shows up in them.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.run()), c.error) << c.name;
  EXPECT_EQ(read(project() / ".env"), "A=1\n");
  EXPECT_EQ(read(project() / "env.json"), "[]");
  EXPECT_EQ(read(project() / "src/main/resources/application.yml"), "oyh\n");
  EXPECT_FALSE(fs::exists(project() / ".env.local"));
}

// Unlike dotenv, properties and YAML keys accept a dash. In YAML the dotted key becomes nested
// mappings, so a-b holds c.
TEST_F(EnvFilesTest, KeysWithDashesFitPropertiesAndYaml) {
  const std::string res = "src/main/resources/";
  EXPECT_TRUE(save_env_variable(project(), Kind::SpringBoot, res + "application.properties", "a-b.c", "1"));
  EXPECT_TRUE(save_env_variable(project(), Kind::SpringBoot, res + "application.yml", "a-b.c", "1"));
  EXPECT_EQ(read(project() / res / "application.yml"), "a-b:\n  c: 1\n");
}

TEST_F(EnvFilesTest, DeleteAnswersTheNewText) {
  // A is set twice, once in the export form.
  write_file(project() / ".env", "export A=1\nB=2\nA=3\n");
  const auto result = delete_env_variable(project(), Kind::Go, ".env", "A");
  ASSERT_TRUE(result);
  // Every line setting A is removed, and the result lists what remains in the new text.
  EXPECT_EQ(result->variables, (std::vector<EnvVariable>{{"B", "2"}}));
  EXPECT_EQ(read(project() / ".env"), "B=2\n");
}

TEST_F(EnvFilesTest, UntouchedLinesKeepTheirBytes) {
  write_file(project() / ".env", "NAME=m\xF6tley\nB=1\n");
  const auto result = save_env_variable(project(), Kind::Go, ".env", "B", "2");
  ASSERT_TRUE(result);
  // Only the changed line is rewritten, so the untouched line keeps its raw byte on disk.
  EXPECT_EQ(read(project() / ".env"), "NAME=m\xF6tley\nB=2\n");
  // The parsed value shows that same byte as U+FFFD.
  EXPECT_EQ(result->variables[0].value, "m\uFFFDtley");
}

TEST_F(EnvFilesTest, SavedValuesListAgainFromDisk) {
  struct Case {
    Kind kind;
    std::string file;
    std::string key;
  };
  const Case cases[] = {
      {Kind::Node, ".env", "KEY"},
      {Kind::SpringBoot, "src/main/resources/application.properties", "a.key"},
      {Kind::SpringBoot, "src/main/resources/application.yml", "a.key"},
      {Kind::Flutter, "env.json", "KEY"},
      {Kind::Angular, "src/environments/environment.ts", "key"},
  };
  // Surrounding spaces, backslashes, quotes with a #, non-ASCII letters, leading zeros and true
  // must all come back as the same string, not reinterpreted.
  const std::string values[] = {"", " a b ", "C:\\new\\", "say \"it's\" #1", "ünï", "007", "true"};
  for (const auto& c : cases) {
    for (const auto& value : values) {
      // Each value overwrites the previous one under the same key, so the file is expected to hold
      // that key alone.
      ASSERT_TRUE(save_env_variable(project(), c.kind, c.file, c.key, value)) << c.file;
      const auto files = list_env_files(project(), c.kind);
      ASSERT_TRUE(files);
      // The Spring cases leave both a properties file and a YAML file behind, so the entry is
      // found by path.
      const auto file = std::find_if(files->begin(), files->end(), [&](auto& f) { return f.path == c.file; });
      ASSERT_NE(file, files->end());
      EXPECT_EQ(file->variables, (std::vector<EnvVariable>{{c.key, value}})) << c.file;
    }
  }
}

}  // namespace
