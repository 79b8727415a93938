/*
 * Finds a project's readme, changelog or OpenAPI document and reads its text. read_project_doc
 * maps the kind to a search in the folder. read_document then makes both paths canonical, refuses
 * a document outside the folder, reads a bounded regular file and decodes its bytes as lossy
 * UTF-8. A file longer than the bound comes back shortened at a line and marked truncated.
 */
#include "infrastructure/docs/project_doc.hpp"

#include <fmt/format.h>

#include <optional>

#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/catalogue/bounded_read.hpp"
#include "infrastructure/catalogue/doc_files.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

namespace fs = std::filesystem;
namespace catalogue = infrastructure::catalogue;

// An unknown kind finds nothing. The OpenAPI search gives a path relative to the folder, so only
// that result is joined to the folder here.
std::optional<fs::path> document_path(const fs::path& folder, const std::string& kind) {
  if (kind == "readme") return catalogue::find_doc_file(folder, catalogue::kReadmeNames);
  if (kind == "changelog") return catalogue::find_doc_file(folder, catalogue::kChangelogNames);
  if (kind == "openapi") {
    if (const auto relative = catalogue::find_openapi_file(folder)) return folder / *relative;
  }
  return std::nullopt;
}

}  // namespace

// Compares path components, not text, so /a/bc is not inside /a/b. A path equal to `outer` counts
// as inside, because every component matches and the loop ends.
bool lies_inside(const fs::path& outer, const fs::path& inner) {
  auto i = inner.begin();
  for (const auto& part : outer) {
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

std::expected<ProjectDoc, std::string> read_document(const fs::path& folder, const fs::path& document) {
  std::error_code ec;
  const auto canonical_folder = fs::canonical(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const auto canonical_document = fs::canonical(document, ec);
  if (ec) return std::unexpected(ec.message());
  if (!lies_inside(canonical_folder, canonical_document)) {
    return std::unexpected(std::string("Document is outside the project"));
  }
  // Only a regular file is opened, and never read past the bound.
  const auto file =
      catalogue::read_regular_file(canonical_document, catalogue::kTextCap, catalogue::BeyondLimit::ReadHead);
  if (!file) return std::unexpected(file.error().message());
  if (!file->over_limit) return ProjectDoc{domain::text::decode_utf8_lossy(file->bytes), false};
  // Read up to the bound, shown up to a whole line near it: a half table row
  // or sentence would pass for the document's end.
  return ProjectDoc{domain::text::decode_utf8_lossy(domain::text::shorten_cut_text(file->bytes)), true};
}

std::expected<ProjectDoc, std::string> read_project_doc(const std::string& folder, const std::string& kind) {
  const auto found = document_path(fs::path(folder), kind);
  if (!found) return std::unexpected(fmt::format("No {} in this project", kind));
  return read_document(fs::path(folder), *found);
}

}  // namespace quelto_app_lib::infrastructure::docs
