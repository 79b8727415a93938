/*
 * Brings libgit2 up once per process and records that it did. The one start-up call initialises
 * the library and allows the worktreeconfig extension. It then looks through a fixed list of SSL
 * folders for a certificate bundle and a certificates folder, and exports them as SSL_CERT_FILE
 * and SSL_CERT_DIR. The ready flag is stored last with release order and read with acquire order,
 * so a thread that sees it also sees the finished set-up.
 */
#include "infrastructure/git/git_library.hpp"

#include <git2.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/fatal.hpp"

namespace quelto_app_lib::infrastructure::git {
namespace {

std::atomic<bool> g_ready{false};

// Where distributions keep their TLS trust store.
const std::vector<std::filesystem::path> kSslFolders = {
    "/etc/ssl",       "/etc/pki/tls", "/etc/pki/ca-trust/extracted/pem",
    "/usr/lib/ssl",   "/usr/local/ssl", "/etc/openssl",
    "/usr/share/ssl", "/usr/local/share", "/var/ssl"};

// Bundle names inside those folders, most common first.
const char* const kBundleNames[] = {
    "cert.pem",        "certs.pem",  "ca-bundle.pem",           "cacert.pem",
    "ca-certificates.crt", "certs/ca-certificates.crt", "certs/ca-root-nss.crt",
    "certs/ca-bundle.crt", "CARootCertificates.pem",     "tls-ca-bundle.pem"};

bool is_file(const std::filesystem::path& path) {
  // The error_code overload turns a missing or unreadable path into false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

void set_if_unset(const char* name, const std::optional<std::filesystem::path>& value) {
  // Returns early when nothing was found or the variable already exists, even with an empty value;
  // setenv's overwrite flag of 0 keeps the same rule.
  if (!value || std::getenv(name) != nullptr) return;
  ::setenv(name, value->c_str(), 0);
}

}  // namespace

// Every bundle name is tried under one base before the next base, and file and dir each keep their
// first hit; e.g. /etc/ssl/cert.pem wins over any bundle under /etc/pki/tls.
CertificateLocations find_certificate_locations(const std::vector<std::filesystem::path>& bases) {
  CertificateLocations found;
  for (const auto& base : bases) {
    for (const char* name : kBundleNames) {
      if (!found.file && is_file(base / name)) found.file = base / name;
    }
    if (!found.dir && is_folder(base / "certs")) found.dir = base / "certs";
  }
  return found;
}

void init_git_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (git_libgit2_init() < 0) fatal("libgit2 could not be initialised");
    // Repositories with per-worktree configuration are common with `git
    // worktree`; libgit2 refuses them unless the extension is allowed.
    const char* extensions[] = {"worktreeconfig"};
    if (git_libgit2_opts(GIT_OPT_SET_EXTENSIONS, extensions, std::size_t{1}) < 0) {
      fatal("libgit2 refused the worktreeConfig extension");
    }
    const auto certificates = find_certificate_locations(kSslFolders);
    set_if_unset("SSL_CERT_FILE", certificates.file);
    set_if_unset("SSL_CERT_DIR", certificates.dir);
    g_ready.store(true, std::memory_order_release);
  });
}

void require_git_library() {
  if (!g_ready.load(std::memory_order_acquire)) {
    fatal("the git library is used before init_git_library() ran");
  }
}

}  // namespace quelto_app_lib::infrastructure::git
