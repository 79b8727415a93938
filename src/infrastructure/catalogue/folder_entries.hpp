#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace quelto_app_lib::infrastructure::catalogue {

enum class EntryKind { Missing, Regular, Directory, Other };

// What a path is, symbolic links followed; Missing when it cannot be looked up.
EntryKind entry_kind(const std::filesystem::path& path);

// The entries of one folder, listed once and asked many times. Detection asks
// a dozen questions of every folder; answering them from one listing instead
// of one lookup each keeps a scan of thousands of folders close to the cost of
// listing them. Answers are those of looking the path up (links followed).
class FolderEntries {
 public:
  struct Entry {
    std::string name;  // bytes as listed, not necessarily UTF-8
    EntryKind kind = EntryKind::Missing;
    bool resolved = false;  // false until a link or unknown type is looked up
  };

  explicit FolderEntries(std::string folder);
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;

  // The folder's path as given.
  const std::string& folder() const { return m_folder; }
  std::filesystem::path join(std::string_view name) const;

  // What folder/name is; `name` may hold '/'.
  EntryKind kind(std::string_view name);
  bool exists(std::string_view name) { return kind(name) != EntryKind::Missing; }
  bool is_regular_file(std::string_view name) { return kind(name) == EntryKind::Regular; }
  bool is_directory(std::string_view name) { return kind(name) == EntryKind::Directory; }

  // The entries in the order the system lists them ("." and ".." left out),
  // or null when the folder cannot be listed.
  std::vector<Entry>* listing();
  // Why the folder could not be listed.
  std::error_code listing_error() const { return m_list_error; }
  // The kind of one listed entry, looked up on first use when the listing did
  // not tell it.
  EntryKind kind_of(Entry& entry);

 private:
  void list();

  std::string m_folder;
  bool m_listed = false;
  bool m_listable = false;
  std::error_code m_list_error;
  // Readable but not searchable: nothing inside can be looked up.
  bool m_searchable = true;
  std::vector<Entry> m_entries;
  std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace quelto_app_lib::infrastructure::catalogue
