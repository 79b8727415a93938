/*
 * Checks how a project file is matched to an env-file format and named for display.
 * parse_project_type reads a kind name, and classify_env_file uses that kind and a relative path
 * to choose a format or none. classify_environment_name folds a name into a stage. env_file_label
 * builds the label from path and format, using that stage where one is found. The label and stage
 * tables run twice, the second time under a Turkish default locale, where the case mapping of i
 * differs.
 */
#include "domain/env_text/classify.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "infrastructure/process/spawn.hpp"
#include "support/test_env.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
using Kind = ProjectType;
using Format = std::optional<EnvFormat>;

TEST(ParseProjectType, NamesAreExact) {
  // Names match only with exact case, and the error message quotes the given text, even when it is
  // empty.
  for (const auto* name : {"Angular", "Flutter", "SpringBoot", "Java", "Rust", "Go", "Node", "Unknown"}) {
    EXPECT_TRUE(parse_project_type(name)) << name;
  }
  EXPECT_EQ(parse_project_type("SpringBoot"), ProjectType::SpringBoot);
  EXPECT_EQ(parse_project_type("springboot").error(), "Unknown project type springboot");
  EXPECT_EQ(parse_project_type("").error(), "Unknown project type ");
}

struct ClassifyCase {
  Kind kind;
  std::string rel;
  Format format;
};

TEST(ClassifyEnvFile, ByKindAndPath) {
  // Backslashes count as separators, but a leading "./" does not. An Angular file must sit
  // directly in src/environments and be named environment, then anything, then .ts. Spring needs
  // application followed by nothing or by a dash and a non-empty profile. Formats other than
  // dotenv match only for their own kind.
  const ClassifyCase cases[] = {
      // Every kind takes the six dotenv names at the top, and only there.
      {Kind::Rust, ".env", EnvFormat::Dotenv},
      {Kind::Unknown, ".env.test", EnvFormat::Dotenv},
      {Kind::Angular, ".env.staging", EnvFormat::Dotenv},
      {Kind::Node, ".env.example", std::nullopt},
      {Kind::Node, "./.env", std::nullopt},
      {Kind::Node, "config/.env", std::nullopt},
      // Angular environment files.
      {Kind::Angular, "src/environments/environment.ts", EnvFormat::Angular},
      {Kind::Angular, "src\\environments\\environment.ts", EnvFormat::Angular},
      {Kind::Angular, "src/environments/environment.prod.ts", EnvFormat::Angular},
      {Kind::Angular, "src/environments/environment..ts", EnvFormat::Angular},
      {Kind::Angular, "src/environments/environment.ts.bak", std::nullopt},
      {Kind::Angular, "src/environments/env.ts", std::nullopt},
      {Kind::Angular, "src/environments/sub/environment.ts", std::nullopt},
      {Kind::Angular, "./src/environments/environment.ts", std::nullopt},
      {Kind::Node, "src/environments/environment.ts", std::nullopt},
      // Flutter.
      {Kind::Flutter, "env.json", EnvFormat::Json},
      {Kind::Node, "env.json", std::nullopt},
      // Spring.
      {Kind::SpringBoot, "src/main/resources/application.properties", EnvFormat::Properties},
      {Kind::SpringBoot, "src/main/resources/application-dev.local.properties", EnvFormat::Properties},
      {Kind::SpringBoot, "src/main/resources/application-.properties", std::nullopt},
      {Kind::SpringBoot, "src/main/resources/application.yml", EnvFormat::Yaml},
      {Kind::SpringBoot, "src/main/resources/application.yaml", EnvFormat::Yaml},
      {Kind::SpringBoot, "src/main/resources/application-prod.yaml", EnvFormat::Yaml},
      {Kind::SpringBoot, "src/main/resources/bootstrap.yml", std::nullopt},
      {Kind::Java, "src/main/resources/application.yml", std::nullopt},
      // Paths that are absolute or hold empty or ".." parts.
      {Kind::Angular, "/src/environments/environment.ts", std::nullopt},
      {Kind::Angular, "src//environments/environment.ts", std::nullopt},
      {Kind::Angular, "src/environments/../environments/environment.ts", std::nullopt},
      {Kind::Rust, ".env/", std::nullopt},
      {Kind::Rust, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_env_file(c.kind, c.rel), c.format) << c.rel;
  }
}

struct StageCase {
  std::string name;
  std::optional<EnvStage> stage;
};

// Case, the accents of ç and ã, and every blank are dropped before matching, so " de v " is dev,
// while "Dev Local" becomes a name that matches no stage. Portuguese and English names both map.
const StageCase kStageCases[] = {
    {"dev", EnvStage::Dev},
    {"DEVELOPMENT", EnvStage::Dev},
    {"Desenvolvimento", EnvStage::Dev},
    {" de v ", EnvStage::Dev},
    {"qa", EnvStage::QA},
    {"QA", EnvStage::QA},
    {"TESTES", EnvStage::QA},
    {"Homologação", EnvStage::QA},
    {"HOMOLOGAÇÃO", EnvStage::QA},
    {"staging", EnvStage::QA},
    {"Quality", EnvStage::QA},
    {"prod", EnvStage::Production},
    {"Produção", EnvStage::Production},
    {"PRODUCTION", EnvStage::Production},
    {"pro\u2003d", EnvStage::Production},  // any Unicode white space is dropped
    {"Dev Local", std::nullopt},
    {"dèv", std::nullopt},  // è is not folded
    {"local", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
};

TEST(ClassifyEnvironmentName, FoldsCaseAccentsAndBlanks) {
  for (const auto& c : kStageCases) EXPECT_EQ(classify_environment_name(c.name), c.stage) << c.name;
}

struct LabelCase {
  std::string rel;
  EnvFormat format;
  std::string label;
};

// A dotenv or Spring file whose name holds no known stage shows its plain name or profile as
// written. An Angular one shows its middle part with the first character upper-cased in its full
// form rather than its title-case form, as ǆ becoming Ǆ shows. environment.ts with no middle part
// is Production, and an empty middle part falls back to the file name. A Spring file with no
// profile is Default.
const LabelCase kLabelCases[] = {
    {".env", EnvFormat::Dotenv, ".env"},
    {".env.local", EnvFormat::Dotenv, ".env.local"},
    {".env.development", EnvFormat::Dotenv, "Dev"},
    {".env.staging", EnvFormat::Dotenv, "QA"},
    {".env.test", EnvFormat::Dotenv, "QA"},
    {".env.production", EnvFormat::Dotenv, "Production"},
    {"env.json", EnvFormat::Json, "Dart define"},
    {"src/environments/environment.ts", EnvFormat::Angular, "Production"},
    {"src/environments/environment.development.ts", EnvFormat::Angular, "Dev"},
    {"src/environments/environment.local.ts", EnvFormat::Angular, "Local"},
    {"src/environments/environment.x.ts", EnvFormat::Angular, "X"},
    {"src/environments/environment..ts", EnvFormat::Angular, "environment..ts"},
    {"src/environments/environment.istanbul.ts", EnvFormat::Angular, "Istanbul"},
    {"src/environments/environment.ölçü.ts", EnvFormat::Angular, "Ölçü"},
    // The full upper-case mapping may give more than one character.
    {"src/environments/environment.ßeta.ts", EnvFormat::Angular, "SSeta"},
    {"src/environments/environment.ǆungla.ts", EnvFormat::Angular, "Ǆungla"},
    {"src/main/resources/application.properties", EnvFormat::Properties, "Default"},
    {"src/main/resources/application-dev.yml", EnvFormat::Yaml, "Dev"},
    {"src/main/resources/application-prod.yaml", EnvFormat::Yaml, "Production"},
    {"src/main/resources/application-local.properties", EnvFormat::Properties, "local"},
    {"src/main/resources/application-homologação.properties", EnvFormat::Properties, "QA"},
    {"src/main/resources/application-Dev Local.yml", EnvFormat::Yaml, "Dev Local"},
    {"src/main/resources/application-qa.yml.properties", EnvFormat::Properties, "QA"},
    {"src/main/resources/application.yaml", EnvFormat::Yaml, "Default"},
};

TEST(EnvFileLabel, StagesAndNames) {
  for (const auto& c : kLabelCases) EXPECT_EQ(env_file_label(c.rel, c.format), c.label) << c.rel;
}

// Makes the Turkish locale the process's and ICU's default for the test's
// life, building the locale data into a temporary folder when the system
// lacks it.
class TurkishLocale {
 public:
  // The current C locale name is copied into a string first, because the text setlocale returns
  // may be overwritten by the next call. If tr_TR.UTF-8 cannot be set, localedef builds it into
  // the temporary folder, and LOCPATH points the C library there before the second try. ICU's
  // default is set either way.
  TurkishLocale() {
    m_old_c = std::setlocale(LC_ALL, nullptr);
    m_old_icu = icu::Locale::getDefault();
    if (!std::setlocale(LC_ALL, "tr_TR.UTF-8")) {
      namespace process = quelto_app_lib::infrastructure::process;
      process::SpawnOptions options;
      options.argv = {"localedef", "-i", "tr_TR", "-f", "UTF-8", (m_dir / "tr_TR.UTF-8").string()};
      options.stdout_mode = options.stderr_mode = process::Output::Discard;
      process::run(options);
      ::setenv("LOCPATH", m_dir.path().c_str(), 1);
      m_c_locale = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    } else {
      m_c_locale = true;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  }
  // Restores the C locale and ICU's default and clears LOCPATH. The temporary folder, being a
  // member, is removed only after this body has run.
  ~TurkishLocale() {
    std::setlocale(LC_ALL, m_old_c.c_str());
    ::unsetenv("LOCPATH");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(m_old_icu, status);
  }
  bool c_locale() const { return m_c_locale; }

 private:
  // Holds the locale data that localedef builds when the system lacks tr_TR.UTF-8.
  quelto_test::TempDir m_dir;
  std::string m_old_c;
  icu::Locale m_old_icu;
  // True once tr_TR.UTF-8 is in force for the C library, whether it was found or built.
  bool m_c_locale = false;
};

TEST(EnvFileLabel, SameUnderTurkishLocale) {
  TurkishLocale turkish;
  // The locale must really be in force, or this run proves nothing about it.
  EXPECT_STREQ(icu::Locale::getDefault().getLanguage(), "tr");
  // A C locale that could not be set is reported as a failure, but the checks still run under
  // ICU's Turkish default.
  if (!turkish.c_locale()) ADD_FAILURE() << "tr_TR.UTF-8 could not be set up";
  for (const auto& c : kLabelCases) EXPECT_EQ(env_file_label(c.rel, c.format), c.label) << c.rel;
  for (const auto& c : kStageCases) EXPECT_EQ(classify_environment_name(c.name), c.stage) << c.name;
  EXPECT_EQ(classify_environment_name("PRODUCTION"), EnvStage::Production);
  EXPECT_EQ(classify_environment_name("QUALIDADE"), EnvStage::QA);
}

}  // namespace
