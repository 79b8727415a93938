#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a code-workspace file: JSON with comments and trailing commas
// that lists the folders of a multi-root workspace.
namespace quelto_app_lib::domain::code_workspace {

// One entry of the `folders` list; a missing or null member is absent.
struct WorkspaceFolder {
  std::optional<std::string> path;
  std::optional<std::string> name;
  std::optional<std::string> uri;
};

struct WorkspaceFile {
  std::vector<WorkspaceFolder> folders;
};

// The text with comments and trailing commas blanked out, one blank per
// character, so line numbers in it are those of the file as written.
std::string strip_jsonc(std::string_view text);

// Reads the (stripped) text into the file model. The error is "line {}: {}"
// with the line the reader stopped at and its message.
std::expected<WorkspaceFile, std::string> parse_workspace_file(std::string_view json);

}  // namespace quelto_app_lib::domain::code_workspace
