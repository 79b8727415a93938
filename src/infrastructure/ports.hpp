#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace quelto_app_lib::infrastructure::ports {

// The port booked for one session's run.
struct PortEntry {
  std::string project_id;
  std::string project_name;
  std::uint16_t port = 0;
  std::uint16_t preferred = 0;
  bool moved = false;
  // Something accepts connections on `port`; measured only by list_ports.
  bool listening = false;
  // As typed into the session: trimmed, after any rewrite.
  std::string command;

  bool operator==(const PortEntry&) const = default;
};

// The port entry of each session that runs a dev server, at most one per
// session id.
class PortBook {
 public:
  // Runs `fn` on the entries with the book locked.
  template <class Fn>
  decltype(auto) with_entries(Fn&& fn) {
    std::lock_guard lock(m_mutex);
    return fn(m_entries);
  }

 private:
  std::mutex m_mutex;
  std::map<std::string, PortEntry> m_entries;
};

// The port for a run: the first of the preferred port and the 39 above it
// that is neither booked nor accepting connections; preferred + 40 (at most
// 65535), untested, when there is none.
std::uint16_t choose_port(std::uint16_t preferred, const std::vector<std::uint16_t>& booked);

// Removes the session's entry, if any.
void release_port(PortBook& book, const std::string& id);

// A copy of the entry with `listening` measured now.
PortEntry snapshot_port_entry(const PortEntry& entry);

// Stable sort by port, ascending.
void sort_port_entries(std::vector<PortEntry>& entries);

// The entry's JSON object, its members in their order.
Json write_port_entry_json(const PortEntry& entry);

// Every booked entry with `listening` measured, sorted by port. The book is
// locked across the probes, one per entry.
std::vector<PortEntry> list_ports(PortBook& book);

}  // namespace quelto_app_lib::infrastructure::ports
