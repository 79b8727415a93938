#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quelto_app_lib::infrastructure::git {

// Initialises libgit2 for the whole process and fills in SSL_CERT_FILE and
// SSL_CERT_DIR when they are unset. Both touch process-wide state, so this runs
// once at start-up, before any other thread exists; later calls do nothing.
void init_git_library();

// Aborts when init_git_library() has not run: opening a repository before it
// would use libgit2 uninitialised.
void require_git_library();

struct CertificateLocations {
  std::optional<std::filesystem::path> file;
  std::optional<std::filesystem::path> dir;
};

// The first certificate bundle and certificate folder found under the given
// SSL folders, tried in order.
CertificateLocations find_certificate_locations(const std::vector<std::filesystem::path>& bases);

}  // namespace quelto_app_lib::infrastructure::git
