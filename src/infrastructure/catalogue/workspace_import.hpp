#pragma once

#include <expected>
#include <string>

#include "domain/scan_result.hpp"

namespace quelto_app_lib::infrastructure::catalogue {

// Most folder entries one code-workspace file may list.
inline constexpr std::size_t kMaxWorkspaceFolders = 100;
// Largest code-workspace file read, in bytes.
inline constexpr std::size_t kMaxWorkspaceFileSize = 1'000'000;

// The projects of the folders a code-workspace file lists, in file order,
// with ids made unique; entries that give nothing are skipped with a reason.
// Fails only when the file cannot be read or understood as a whole.
std::expected<domain::ScanResult, std::string> import_workspace_file(const std::string& path);

}  // namespace quelto_app_lib::infrastructure::catalogue
