/*
 * Finds, lists, loads and edits a project's environment files. env_candidates collects the dotenv
 * names in the root that classify for the kind, plus extras per kind: env.json for Flutter, a
 * folder scan for Spring Boot and Angular, and Angular's angular.json file replacements.
 * list_env_files makes the project canonical, sorts the candidates, drops duplicates and loads
 * each one through the env_paths readers and the domain parser. Saving and deleting check the
 * file's classified format, then edit_file edits the raw bytes, writes them and parses the text
 * written.
 */
#include "infrastructure/env_files/env_files.hpp"

#include <algorithm>

#include "domain/env_text/classify.hpp"
#include "domain/env_text/env_edit.hpp"
#include "domain/json_reader.hpp"
#include "domain/text/byte_order.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/env_files/env_paths.hpp"

namespace quelto_app_lib::infrastructure::env_files {
namespace fs = std::filesystem;
namespace env_text = domain::env_text;

namespace {

using env_text::EnvFormat;

// Links are followed through status, and an error gives false, so a missing or unreadable path is
// simply not a candidate.
bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

// Only the folder's direct entries are looked at. A folder that is missing or cannot be opened
// adds nothing, and an iteration error ends the scan where it is. Names are decoded lossily, so a
// name that is not UTF-8 still gets classified, as "folder/name".
void scan_env_dir(const fs::path& root, std::string_view folder, ProjectType kind,
                  std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(root / folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    const auto name = domain::text::decode_utf8_lossy(it->path().filename().native());
    auto rel = std::string(folder) + "/" + name;
    if (env_text::classify_env_file(kind, rel)) out.push_back(std::move(rel));
  }
}

// angular.json is bigger than an environment file but still small.
constexpr std::size_t kAngularJsonLimit = std::size_t{16} << 20;

// The "with" paths of angular.json's file replacements that are environment
// files of the project. An unreadable or malformed angular.json adds nothing.
void collect_file_replacements(const fs::path& root, std::vector<std::string>& out) {
  // Read without waiting on a FIFO and never past the bound: this runs on
  // the thread that serves the window.
  const auto file =
      catalogue::read_regular_file(root / "angular.json", kAngularJsonLimit, catalogue::BeyondLimit::Skip);
  // A file over 16 MiB, or one that is not valid UTF-8, is rejected before parsing.
  if (!file || file->over_limit || !domain::text::is_valid_utf8(file->bytes)) return;
  const auto document = domain::json_reader::parse(file->bytes);
  if (!document) return;
  // Depth-first in document order; the reader's nesting limit bounds the walk.
  std::vector<const Json*> pending{&*document};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      const auto with = value->find("with");
      // Any object at any depth that has a string "with" and a "replace" key counts. Backslashes
      // become '/' so these paths classify and compare like the scanned ones. A path is kept only
      // if it is an Angular environment file that exists as a regular file.
      if (with != value->end() && with->is_string() && value->contains("replace")) {
        auto rel = with->get<std::string>();
        std::replace(rel.begin(), rel.end(), '\\', '/');
        if (env_text::classify_env_file(ProjectType::Angular, rel) == EnvFormat::Angular &&
            is_regular(root / rel)) {
          out.push_back(std::move(rel));
        }
      }
    }
    if (value->is_structured()) {
      std::vector<const Json*> children;
      for (const auto& child : *value) children.push_back(&child);
      // Children are pushed in reverse so that the stack pops them in document order.
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
  }
}

}  // namespace

// A path can be added twice, for example src/environments/environment.prod.ts from both the folder
// scan and angular.json; list_env_files removes the duplicate.
std::vector<std::string> env_candidates(const fs::path& root, ProjectType kind) {
  std::vector<std::string> out;
  for (auto name : env_text::kDotenvNames) {
    if (is_regular(root / name) && env_text::classify_env_file(kind, name)) out.emplace_back(name);
  }
  switch (kind) {
    case ProjectType::Flutter:
      if (is_regular(root / "env.json")) out.emplace_back("env.json");
      break;
    case ProjectType::SpringBoot:
      scan_env_dir(root, "src/main/resources", kind, out);
      break;
    case ProjectType::Angular:
      scan_env_dir(root, "src/environments", kind, out);
      collect_file_replacements(root, out);
      break;
    default:
      break;
  }
  return out;
}

std::expected<EnvFile, EnvError> load_env_file(const fs::path& project, ProjectType kind,
                                               std::string_view rel) {
  const auto format = env_text::classify_env_file(kind, rel);
  if (!format) return std::unexpected(EnvError::not_env_file());
  auto text = read_env_file(project, rel);
  if (!text && text.error().kind == EnvError::Kind::TooLarge) {
    // Shown on the file, so the other files still list.
    return EnvFile{std::string(rel),
                   *format,
                   env_text::env_file_label(rel, *format),
                   {},
                   env_text::env_error_text(text.error())};
  }
  if (!text) return std::unexpected(text.error());
  // The path was not a regular file when read, so it is listed with no variables and no error.
  if (!*text) return EnvFile{std::string(rel), *format, env_text::env_file_label(rel, *format), {}, {}};
  return env_text::parse_env_file(rel, *format, **text);
}

std::expected<std::vector<EnvFile>, EnvError> list_env_files(const fs::path& project, ProjectType kind) {
  std::error_code ec;
  const auto root = fs::canonical(project, ec);
  if (ec) return std::unexpected(EnvError::io(ec.message()));
  auto candidates = env_candidates(root, kind);
  std::sort(candidates.begin(), candidates.end(), domain::text::byte_less);
  // unique drops only adjacent equal paths, so the sort has to come first.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<EnvFile> files;
  for (const auto& rel : candidates) {
    auto file = load_env_file(root, kind, rel);
    // A TooLarge error never reaches here, because load_env_file turns it into a record.
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

namespace {

// Reads, edits and writes the file; the answer is made from the text written.
std::expected<EnvFile, EnvError> edit_file(const fs::path& project, EnvFormat format, std::string_view file,
                                           std::string_view key, std::string_view value,
                                           env_text::EnvOperation operation) {
  // The edit works on the stored bytes, so lines it does not touch keep them
  // even where they are not valid UTF-8.
  auto old = read_env_bytes(project, file);
  if (!old) return std::unexpected(old.error());
  // Deleting from a missing file reports the variable as missing. Setting a value starts from
  // empty text instead, so the write creates the file.
  if (!*old && operation == env_text::EnvOperation::Delete) {
    return std::unexpected(EnvError::variable_not_found());
  }
  // If the edit refuses, its error is returned as it is and nothing is written.
  auto edited = env_text::edit_env_text(format, old->value_or(""), key, value, operation);
  if (!edited) return std::unexpected(edited.error());
  if (auto written = write_env_file(project, file, *edited); !written) {
    return std::unexpected(written.error());
  }
  return env_text::parse_env_file(file, format, domain::text::decode_utf8_lossy(*edited));
}

}  // namespace

std::expected<EnvFile, EnvError> save_env_variable(const fs::path& project, ProjectType kind,
                                                   std::string_view file, std::string_view key,
                                                   std::string_view value) {
  const auto format = env_text::classify_env_file(kind, file);
  if (!format) return std::unexpected(EnvError::not_env_file());
  // The checks run in order (format, line break in the value, key name), and the first failure is
  // the one reported.
  if (!env_text::is_single_line(value)) return std::unexpected(EnvError::line_break());
  if (!env_text::is_valid_key(*format, key)) return std::unexpected(EnvError::invalid_name());
  return edit_file(project, *format, file, key, value, env_text::EnvOperation::Set);
}

std::expected<EnvFile, EnvError> delete_env_variable(const fs::path& project, ProjectType kind,
                                                     std::string_view file, std::string_view key) {
  const auto format = env_text::classify_env_file(kind, file);
  if (!format) return std::unexpected(EnvError::not_env_file());
  // Only the classification is checked here. The key is passed to the edit with an empty value.
  return edit_file(project, *format, file, key, {}, env_text::EnvOperation::Delete);
}

}  // namespace quelto_app_lib::infrastructure::env_files
