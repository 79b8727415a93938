#include "infrastructure/docs/project_doc.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "domain/text/utf8.hpp"
#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

namespace fs = std::filesystem;

std::string no_document(const std::string& kind) { return fmt::format("No {} in this project", kind); }

// Reads at most `limit` bytes of a regular file. A name that is not a regular
// file (a pipe or device put there after the search) is not opened for reading
// at all, so it cannot block or stream without end.
std::expected<std::string, std::string> read_prefix(const fs::path& path, std::size_t limit,
                                                    const std::string& kind) {
  const process::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(no_document(kind));
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const auto n = ::read(fd.get(), bytes.data() + filled, limit - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

bool lies_inside(const fs::path& outer, const fs::path& inner) {
  auto i = inner.begin();
  for (const auto& part : outer) {
    if (i == inner.end() || *i != part) return false;
    ++i;
  }
  return true;
}

std::expected<std::string, std::string> read_document(const fs::path& folder,
                                                      const fs::path& document,
                                                      const std::string& kind) {
  std::error_code ec;
  const auto canonical_folder = fs::canonical(folder, ec);
  if (ec) return std::unexpected(ec.message());
  const auto canonical_document = fs::canonical(document, ec);
  if (ec) return std::unexpected(ec.message());
  if (!lies_inside(canonical_folder, canonical_document)) {
    return std::unexpected(std::string("Document is outside the project"));
  }
  auto bytes = read_prefix(canonical_document, kDocumentByteLimit, kind);
  if (!bytes) return bytes;
  return domain::text::decode_utf8_lossy(*bytes);
}

}  // namespace quelto_app_lib::infrastructure::docs
