#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quelto_app_lib::infrastructure::docs {

struct ProjectDoc {
  std::string text;
  // The file is longer than what was read: the text is only its first part.
  bool truncated = false;
};

// The text of a project's "readme", "changelog" or "openapi" document, when it
// lies inside the project folder once both paths are canonical. At most the
// first 400,000 bytes are read, and a longer file is cut at a line end near
// the bound, or at the bound on a whole character; invalid UTF-8 reads as
// U+FFFD.
std::expected<ProjectDoc, std::string> read_project_doc(const std::string& folder, const std::string& kind);

// The steps after the search: `document`, found in `folder`, is read when it
// lies inside the folder once both paths are canonical.
std::expected<ProjectDoc, std::string> read_document(const std::filesystem::path& folder,
                                                     const std::filesystem::path& document);

// Whether `inner`'s components start with all of `outer`'s (both canonical).
bool lies_inside(const std::filesystem::path& outer, const std::filesystem::path& inner);

}  // namespace quelto_app_lib::infrastructure::docs
