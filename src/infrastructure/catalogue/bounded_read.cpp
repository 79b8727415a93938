/*
 * Reads files with a hard byte ceiling and turns them into text for the catalogue.
 * read_regular_file opens the path, checks the type of the opened descriptor, and fills a buffer
 * that never grows past limit + 1 bytes. The text readers build on it: one keeps the head of a
 * large file, the other gives up on it. The folder overloads ask a FolderEntries listing first, so
 * a name that is not there costs no open call.
 */
#include "infrastructure/catalogue/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor on every return path of read_regular_file; copying is deleted so it is
// closed only once.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// The size of a regular file that cannot be opened, when it can be looked up.
std::optional<std::uintmax_t> regular_file_size(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

}  // namespace

std::expected<FileBytes, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t limit, BeyondLimit beyond) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the type tested is that of the file
  // actually being read.
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  FileBytes out;
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > limit && beyond == BeyondLimit::Skip) {
    out.over_limit = true;
    return out;
  }
  // One byte past the limit tells a file that grew since it was looked up.
  out.bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)) + 1);
  std::size_t filled = 0;
  // Example with limit 10 and a stat size of 4: the buffer starts at 5 bytes. If the file has
  // grown to 20, the loop fills 5, grows the buffer to 10, then to 11, and stops once 11 bytes are
  // in, which marks the file over the limit.
  while (true) {
    if (filled == out.bytes.size()) {
      if (out.bytes.size() > limit) break;
      out.bytes.resize(std::min(out.bytes.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(fd.get(), out.bytes.data() + filled, out.bytes.size() - filled);
    if (n < 0) {
      // A read cut short by a signal is retried; any other error ends the call with errno.
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // End of file: a file that shrank since fstat stops early, and a zero-byte file ends on the
    // first read.
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) {
    out.over_limit = true;
    // Skip drops everything read, while ReadHead keeps exactly limit bytes.
    filled = beyond == BeyondLimit::Skip ? 0 : limit;
  }
  out.bytes.resize(filled);
  return out;
}

std::optional<std::string> read_text_capped(const std::filesystem::path& path) {
  const auto file = read_regular_file(path, kTextCap, BeyondLimit::ReadHead);
  if (!file) return std::nullopt;
  return domain::text::decode_utf8_lossy(file->bytes);
}

std::optional<std::string> read_text_capped(FolderEntries& folder, std::string_view name) {
  if (!folder.exists(name)) return std::nullopt;
  return read_text_capped(folder.join(name));
}

std::optional<std::string> read_first_file(FolderEntries& folder, std::span<const std::string_view> names) {
  for (const auto name : names) {
    if (!folder.is_regular_file(name)) continue;
    const auto path = folder.join(name);
    auto file = read_regular_file(path, kBuildFileLimit, BeyondLimit::Skip);
    if (!file) {
      // Unreadable, but its size still decides whether it counts as empty.
      const auto size = regular_file_size(path);
      if (size && *size > kBuildFileLimit) return std::string();
      continue;
    }
    if (file->over_limit) return std::string();
    if (!domain::text::is_valid_utf8(file->bytes)) continue;
    return std::move(file->bytes);
  }
  return std::nullopt;
}

std::optional<std::string> read_first_file(const std::string& folder,
                                           std::span<const std::string_view> names) {
  FolderEntries entries(folder);
  return read_first_file(entries, names);
}

}  // namespace quelto_app_lib::infrastructure::catalogue
