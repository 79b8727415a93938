/*
 * Keeps named JSON-object stores in memory. Each is read from a file in the data folder the first
 * time a command names it, and written back only by save. Every command goes through open, which
 * checks the name and returns the cached store, or else reads and parses the file. A missing file
 * gives an empty store, and an unparsable one is renamed aside. save writes two-space-indented
 * JSON through write_file_atomically, so the file holds either the old or the new text.
 */
#include "platform/store_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace quelto_app_lib::platform {
namespace {

std::string os_error() { return std::strerror(errno); }

// A plain file name: the page may not reach outside the data folder.
bool is_store_name(std::string_view name) {
  // Capping the name at 128 characters and refusing a leading dot excludes ".", ".." and hidden
  // files; with no slash allowed, the name stays a direct child of the folder.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

}  // namespace

StoreService::StoreService(std::filesystem::path data_dir) : m_dir(std::move(data_dir)) {}

std::expected<StoreService::Store*, std::string> StoreService::open(std::string_view name,
                                                                    Json* report) {
  if (!is_store_name(name)) return std::unexpected("Invalid store name: " + std::string(name));
  // Once cached, a store is never read from disk again.
  if (auto it = m_stores.find(name); it != m_stores.end()) return &it->second;

  Store store;
  const auto path = m_dir / std::string(name);
  std::error_code ec;
  // symlink_status does not follow links; if the status call itself fails, the store starts empty.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!ec && status.type() != std::filesystem::file_type::not_found) {
    // A file that is there but cannot be read is refused, so nothing is
    // saved over it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (std::filesystem::is_regular_file(path, ec) && in) text << in.rdbuf();
    // A directory, or a stream that failed to open or read, is refused; EIO stands in when errno
    // is zero.
    if (!std::filesystem::is_regular_file(path, ec) || !in || in.bad()) {
      return std::unexpected("Could not read " + path.string() + ": " +
                             (ec ? ec.message() : std::string(std::strerror(errno ? errno : EIO))));
    }
    Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    // Valid JSON that is not an object, such as an array, is treated like an unparsable file.
    if (!parsed.is_discarded() && parsed.is_object()) {
      store.values = std::move(parsed);
    } else {
      // The user's data: keep the unreadable file aside instead of letting the
      // next save replace it.
      auto aside = path;
      aside += ".unreadable-" + time_stamp();
      std::error_code ec;
      std::filesystem::rename(path, aside, ec);
      if (ec) return std::unexpected("Could not keep the unreadable store aside: " + ec.message());
      if (report) *report = Json{{"kept_aside", aside.string()}};
    }
  }
  // std::map nodes do not move on insertion, so the returned pointer stays valid for later calls.
  return &m_stores.emplace(std::string(name), std::move(store)).first->second;
}

CommandResult StoreService::load(std::string_view name) {
  Json report = nullptr;
  auto store = open(name, &report);
  if (!store) return std::unexpected(store.error());
  // Null unless this very call moved a file aside.
  return report;
}

CommandResult StoreService::get(std::string_view name, std::string_view key) {
  auto store = open(name, nullptr);
  if (!store) return std::unexpected(store.error());
  const auto& values = (*store)->values;
  const auto it = values.find(key);
  // A missing key and a stored null give the same answer.
  return it == values.end() ? Json(nullptr) : *it;
}

CommandResult StoreService::set(std::string_view name, std::string_view key, Json value) {
  auto store = open(name, nullptr);
  if (!store) return std::unexpected(store.error());
  (*store)->values[std::string(key)] = std::move(value);
  return Json(nullptr);
}

CommandResult StoreService::save(std::string_view name) {
  auto store = open(name, nullptr);
  if (!store) return std::unexpected(store.error());
  std::error_code ec;
  std::filesystem::create_directories(m_dir, ec);
  if (ec) return std::unexpected(ec.message());
  auto text = (*store)->values.dump(2);
  auto written = write_file_atomically(m_dir / std::string(name), text);
  if (!written) return std::unexpected(written.error());
  return Json(nullptr);
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content) {
  std::string temp = path.string() + ".tmp-XXXXXX";
  // The six X's become a unique suffix; the file sits beside the target, so the rename stays on
  // one file system.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error());
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(text));
  };
  // Partial writes resume at done; a write interrupted by a signal is retried.
  for (std::size_t done = 0; done < content.size();) {
    const auto n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(os_error());
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(os_error());
  }
  // rename replaces the target in one step; on failure the target is untouched and the temporary
  // file is removed.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const auto text = os_error();
    ::unlink(temp.c_str());
    return std::unexpected(text);
  }
  // Make the rename itself durable.
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is ignored, since the new contents are already in place.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace quelto_app_lib::platform
