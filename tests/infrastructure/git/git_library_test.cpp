/*
 * Checks that find_certificate_locations scans candidate folders in the given order and picks the
 * bundle file and the certificate folder separately, leaving each one empty when no candidate has
 * it.
 */
#include "infrastructure/git/git_library.hpp"

#include <gtest/gtest.h>

#include "support/test_env.hpp"

namespace {

namespace git = quelto_app_lib::infrastructure::git;
namespace fs = std::filesystem;
using quelto_test::TempDir;
using quelto_test::write_file;

TEST(FindCertificateLocations, TakesTheFirstBundleAndFolderInOrder) {
  TempDir dir;
  const auto first = dir / "first";
  const auto second = dir / "second";
  fs::create_directories(first / "certs");
  write_file(second / "certs/ca-certificates.crt", "bundle\n");
  write_file(second / "cacert.pem", "bundle\n");

  // missing does not exist and first has only a certs folder, so the folder comes from first while
  // the file is second's cacert.pem.
  const auto found = git::find_certificate_locations({dir / "missing", first, second});
  EXPECT_EQ(found.file, second / "cacert.pem");
  EXPECT_EQ(found.dir, first / "certs");

  const auto none = git::find_certificate_locations({dir / "missing"});
  EXPECT_EQ(none.file, std::nullopt);
  EXPECT_EQ(none.dir, std::nullopt);
}

}  // namespace
