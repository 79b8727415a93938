/*
 * Decides which project files hold environment variables, in which format, and what short label
 * each one gets. classify_env_file turns '\' into '/' and rejects unsafe paths, then tries the
 * rules for the project kind and last the top-level dotenv names. env_file_label looks only at the
 * part after the last '/'. It turns stage words into a stage label through
 * classify_environment_name, whose fold_name compares names without case, white space or common
 * accents, and otherwise falls back to the file's own text.
 */
#include "domain/env_text/classify.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr std::string_view kEnvironmentPrefix = "environment.";
constexpr std::string_view kApplicationPrefix = "application-";

// The size check makes prefix and suffix not overlap and leaves at least min_middle bytes between
// them: "application-.yml" has 16 bytes, under 12+4+1, so it fails.
bool is_name_with_suffix(std::string_view name, std::string_view prefix, std::string_view suffix,
                         std::size_t min_middle) {
  return name.size() >= prefix.size() + suffix.size() + min_middle && name.starts_with(prefix) &&
         name.ends_with(suffix);
}

// A Spring profile file needs at least one byte of profile name after "application-".
std::optional<EnvFormat> classify_spring_file(std::string_view name) {
  if (name == "application.properties" || is_name_with_suffix(name, kApplicationPrefix, ".properties", 1)) {
    return EnvFormat::Properties;
  }
  if (name == "application.yml" || name == "application.yaml" ||
      is_name_with_suffix(name, kApplicationPrefix, ".yml", 1) ||
      is_name_with_suffix(name, kApplicationPrefix, ".yaml", 1)) {
    return EnvFormat::Yaml;
  }
  return std::nullopt;
}

// The file name under `folder`, when the path is directly in it.
std::optional<std::string_view> name_in(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return std::nullopt;
  const auto name = path.substr(folder.size());
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  return name;
}

std::optional<EnvFormat> classify_by_kind(ProjectType kind, std::string_view path) {
  switch (kind) {
    case ProjectType::Angular:
      if (auto name = name_in(path, "src/environments/")) {
        // "environment.ts" is tested by name because its 14 bytes are fewer than the prefix plus
        // ".ts" (15).
        if (*name == "environment.ts" || is_name_with_suffix(*name, kEnvironmentPrefix, ".ts", 0)) {
          return EnvFormat::Angular;
        }
      }
      return std::nullopt;
    case ProjectType::Flutter:
      if (path == "env.json") return EnvFormat::Json;
      return std::nullopt;
    case ProjectType::SpringBoot:
      if (auto name = name_in(path, "src/main/resources/")) return classify_spring_file(*name);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The few accented small letters that the stage words are written with.
char32_t fold_accent(char32_t c) {
  switch (c) {
    case U'à':
    case U'á':
    case U'â':
    case U'ã':
    case U'ä':
      return U'a';
    case U'ç':
      return U'c';
    case U'é':
    case U'ê':
    case U'ë':
      return U'e';
    case U'í':
    case U'ï':
      return U'i';
    case U'ó':
    case U'ô':
    case U'õ':
    case U'ö':
      return U'o';
    case U'ú':
    case U'ü':
      return U'u';
    default:
      return c;
  }
}

// Valid sequences are lowered and have accents folded, and white space is dropped, so
// "Homologação" becomes "homologacao". Bytes that are not valid UTF-8 turn into U+FFFD, which
// matches no stage word.
std::u32string fold_name(std::string_view name) {
  std::u32string out;
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(name.data(), i, length, c);
    if (c < 0) c = 0xFFFD;
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
    // ASCII is lowered directly. Code points from 0x80 to 0xBF are kept as they are.
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    } else if (c >= 0xC0) {
      // The simple mapping: one character, the same in every locale.
      c = u_tolower(c);
    }
    out += fold_accent(static_cast<char32_t>(c));
  }
  return out;
}

// The first character in upper case (its full mapping, which may be several
// characters) with the root locale, so a Turkish 'i' is no exception.
std::string capitalise_first(std::string_view text) {
  // U8_NEXT moves first_end past the first code point. The callers always pass a non-empty middle.
  std::int32_t first_end = 0;
  UChar32 ignored = 0;
  U8_NEXT(text.data(), first_end, static_cast<std::int32_t>(text.size()), ignored);
  auto first = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), first_end));
  first.toUpper(icu::Locale::getRoot());
  std::string out;
  first.toUTF8String(out);
  out.append(text.substr(static_cast<std::size_t>(first_end)));
  return out;
}

// Repeated suffixes all go, so "application.yml.yml" becomes "application".
std::string_view strip_all(std::string_view text, std::string_view suffix) {
  while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
  return text;
}

std::string stage_or(std::string_view name, std::string fallback) {
  if (auto stage = classify_environment_name(name)) return std::string(stage_label(*stage));
  return fallback;
}

}  // namespace

// Any empty part (from "a//b" or a trailing '/') or any ".." part rejects the path. The later
// front() call is safe only because of the empty check.
std::optional<EnvFormat> classify_env_file(ProjectType kind, std::string_view rel) {
  if (rel.empty()) return std::nullopt;
  std::string path(rel);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.front() == '/') return std::nullopt;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto part = std::string_view(path).substr(start, slash - start);
    if (part.empty() || part == "..") return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Kind-specific rules come first. Dotenv names are matched against the whole path, so they count
  // only at the project top.
  if (auto format = classify_by_kind(kind, path)) return format;
  if (std::find(kDotenvNames.begin(), kDotenvNames.end(), path) != kDotenvNames.end()) {
    return EnvFormat::Dotenv;
  }
  return std::nullopt;
}

// Only an exact match after folding counts: "Dev Server" folds to "devserver" and has no stage.
std::optional<EnvStage> classify_environment_name(std::string_view name) {
  static const std::pair<std::u32string_view, EnvStage> kWords[] = {
      {U"dev", EnvStage::Dev},
      {U"develop", EnvStage::Dev},
      {U"development", EnvStage::Dev},
      {U"desenv", EnvStage::Dev},
      {U"desenvolvimento", EnvStage::Dev},
      {U"qa", EnvStage::QA},
      {U"test", EnvStage::QA},
      {U"tests", EnvStage::QA},
      {U"teste", EnvStage::QA},
      {U"testes", EnvStage::QA},
      {U"quality", EnvStage::QA},
      {U"qualidade", EnvStage::QA},
      {U"homolog", EnvStage::QA},
      {U"homologacao", EnvStage::QA},
      {U"staging", EnvStage::QA},
      {U"stage", EnvStage::QA},
      {U"prod", EnvStage::Production},
      {U"production", EnvStage::Production},
      {U"producao", EnvStage::Production},
  };
  const auto folded = fold_name(name);
  for (const auto& [word, stage] : kWords) {
    if (folded == word) return stage;
  }
  return std::nullopt;
}

// Examples: ".env.production" gets the Production stage label, while ".env.local" stays
// ".env.local". "environment.foo.ts" becomes "Foo", and "application-dev.yml" gives the dev stage
// label.
std::string env_file_label(std::string_view rel, EnvFormat format) {
  const auto slash = rel.rfind('/');
  const auto name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  switch (format) {
    case EnvFormat::Dotenv:
      if (name.starts_with(".env.")) return stage_or(name.substr(5), std::string(name));
      return std::string(name);
    case EnvFormat::Json:
      return "Dart define";
    case EnvFormat::Angular: {
      if (name == "environment.ts") return "Production";
      if (!is_name_with_suffix(name, kEnvironmentPrefix, ".ts", 1)) return std::string(name);
      // Taking away 12 prefix bytes and the 3 bytes of ".ts" leaves the middle.
      const auto middle = name.substr(kEnvironmentPrefix.size(), name.size() - kEnvironmentPrefix.size() - 3);
      return stage_or(middle, capitalise_first(middle));
    }
    case EnvFormat::Properties:
    case EnvFormat::Yaml: {
      // Any Properties or Yaml name without a non-empty "application-" rest is labelled "Default",
      // including plain "application.yml".
      const auto stem = strip_all(strip_all(strip_all(name, ".properties"), ".yaml"), ".yml");
      if (stem.size() > kApplicationPrefix.size() && stem.starts_with(kApplicationPrefix)) {
        const auto rest = stem.substr(kApplicationPrefix.size());
        return stage_or(rest, std::string(rest));
      }
      return "Default";
    }
  }
  // Reached only for a format value that none of the cases names.
  return std::string(name);
}

}  // namespace quelto_app_lib::domain::env_text
