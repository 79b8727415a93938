/*
 * Answers "what is folder/name" from one directory listing kept in memory, falling back to stat
 * only where the listing cannot tell. list runs on the first question, records each entry's type
 * from the directory record and indexes names by position. Links and unknown types stay unresolved
 * until kind_of stats them and caches the answer.
 */
#include "infrastructure/catalogue/folder_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quelto_app_lib::infrastructure::catalogue {
namespace {

EntryKind kind_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  struct stat info {};
  // Any stat failure, including a denied permission, reads as Missing.
  if (::stat(path.c_str(), &info) != 0) return EntryKind::Missing;
  return kind_from_mode(info.st_mode);
}

FolderEntries::FolderEntries(std::string folder) : m_folder(std::move(folder)) {}

std::filesystem::path FolderEntries::join(std::string_view name) const {
  return std::filesystem::path(m_folder) / std::filesystem::path(name);
}

void FolderEntries::list() {
  // Set before any failure, so a folder that cannot be opened is not retried on every question.
  m_listed = true;
  // An empty path names no folder (and must not become the current one).
  if (m_folder.empty()) {
    m_list_error = std::make_error_code(std::errc::no_such_file_or_directory);
    return;
  }
  DIR* dir = ::opendir(m_folder.c_str());
  if (!dir) {
    m_list_error = std::error_code(errno, std::system_category());
    return;
  }
  m_listable = true;
  // Checked with the effective ids, the ones the later stat calls run under.
  m_searchable = ::faccessat(AT_FDCWD, m_folder.c_str(), X_OK, AT_EACCESS) == 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    Entry item{std::string(name), EntryKind::Missing, true};
    switch (entry->d_type) {
      case DT_REG:
        item.kind = EntryKind::Regular;
        break;
      case DT_DIR:
        item.kind = EntryKind::Directory;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        item.resolved = false;
        break;
      default:
        item.kind = EntryKind::Other;
        break;
    }
    // Without search permission every stat inside fails, so each entry is stored as Missing and
    // resolved, keeping answers the same as a lookup would give.
    if (!m_searchable) item = Entry{std::string(name), EntryKind::Missing, true};
    m_index.emplace(item.name, m_entries.size());
    m_entries.push_back(std::move(item));
  }
  ::closedir(dir);
}

std::vector<FolderEntries::Entry>* FolderEntries::listing() {
  if (!m_listed) list();
  return m_listable ? &m_entries : nullptr;
}

EntryKind FolderEntries::kind_of(Entry& entry) {
  if (!entry.resolved) {
    entry.kind = entry_kind(join(entry.name));
    entry.resolved = true;
  }
  return entry.kind;
}

EntryKind FolderEntries::kind(std::string_view name) {
  if (!m_listed) list();
  // A folder that cannot be listed may still be searchable, so each name is then looked up
  // directly.
  if (!m_listable) return entry_kind(join(name));
  const auto slash = name.find('/');
  const std::string first(name.substr(0, slash));
  const auto it = m_index.find(first);
  // The index lookup is exact on bytes, so a name differing only in case is Missing here.
  if (it == m_index.end()) return EntryKind::Missing;
  if (slash == std::string_view::npos) return kind_of(m_entries[it->second]);
  // A deeper path: its first part must be there; the rest is looked up.
  if (kind_of(m_entries[it->second]) != EntryKind::Directory) return EntryKind::Missing;
  return entry_kind(join(name));
}

}  // namespace quelto_app_lib::infrastructure::catalogue
