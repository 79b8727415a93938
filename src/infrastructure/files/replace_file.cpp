/*
 * Replaces a file's bytes by writing a hidden temporary sibling, flushing it and renaming it over
 * the file. A file with more than one hard link is instead truncated and rewritten in place.
 * write_all loops over short and interrupted writes and ends with fsync, close_checked reports
 * close failures, and create_temporary picks an unused name. replace_file stats the target first,
 * because its type, writability, link count and mode decide which path it takes.
 */
#include "infrastructure/files/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace quelto_app_lib::infrastructure::files {
namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<void, std::error_code> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    // write may take fewer bytes than asked; the loop skips past what went out and retries an
    // interrupted call.
    const auto written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(fd) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> close_checked(int fd) {
  // An EINTR from close counts as success here.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> write_in_place(const fs::path& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  auto written = write_all(fd, content);
  // The close runs even after a failed write, so the descriptor is not left open; the write's
  // error is reported first.
  auto closed = close_checked(fd);
  if (!written) return written;
  return closed;
}

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // sizeof counts the closing NUL, so subtracting 2 gives 35, the index of the last real
  // character.
  std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
  std::string out;
  for (int i = 0; i < 8; ++i) out += kChars[pick(generator)];
  return out;
}

// A new file beside `path`, opened for writing; its mode is `mode` less the
// file-creation mask.
std::expected<std::pair<int, fs::path>, std::error_code> create_temporary(const fs::path& path, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".";
    name += path.filename().native();
    name += ".tmp-";
    name += random_suffix();
    const fs::path temp = path.parent_path() / name;
    // O_EXCL makes a taken name fail with EEXIST, which tries another suffix, up to 100 times.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, temp};
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

std::expected<void, std::error_code> replace_file(const fs::path& path, std::string_view content,
                                                  unsigned new_file_mode) {
  struct stat old {};
  // stat follows links, so a link as the last part reports its target; errno is read only when
  // stat failed.
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(last_error());
  if (exists) {
    if (S_ISDIR(old.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (::access(path.c_str(), W_OK) != 0) return std::unexpected(last_error());
    // Renaming over a file with other hard links would part it from those names, so this write is
    // done in place and is not atomic.
    if (old.st_nlink > 1) return write_in_place(path, content);
  }

  // An existing file's temporary starts owner-only, so the new bytes are never readable through
  // wider bits before fchmod copies the old ones (07777 keeps the setuid, setgid and sticky bits
  // too).
  auto temp = create_temporary(path, exists ? S_IRUSR | S_IWUSR : static_cast<mode_t>(new_file_mode));
  if (!temp) return std::unexpected(temp.error());
  auto [fd, temp_path] = std::move(*temp);
  const auto discard = [&temp_path] { ::unlink(temp_path.c_str()); };

  if (exists && ::fchmod(fd, old.st_mode & 07777) != 0) {
    const auto error = last_error();
    ::close(fd);
    discard();
    return std::unexpected(error);
  }
  auto written = write_all(fd, content);
  auto closed = close_checked(fd);
  if (!written || !closed) {
    discard();
    // When both steps failed, the write's error is the one returned.
    return std::unexpected(!written ? written.error() : closed.error());
  }
  // The rename replaces atomically only within one file system, which is why the temporary lives
  // in the same folder.
  if (::rename(temp_path.c_str(), path.c_str()) != 0) {
    const auto error = last_error();
    discard();
    return std::unexpected(error);
  }
  // The rename itself reaches the disk with the folder's entry; a failure
  // here leaves the new content in place, so it is not reported.
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quelto_app_lib::infrastructure::files
