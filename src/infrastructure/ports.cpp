/*
 * Keeps the locked map of booked ports per session and chooses ports by probing loopback.
 * list_ports copies every entry while holding the lock and probes each port, then sorts the copies
 * by port after the lock is released.
 */
#include "infrastructure/ports.hpp"

#include <algorithm>

#include "infrastructure/net/port_probe.hpp"

namespace quelto_app_lib::infrastructure::ports {

void release_port(PortBook& book, const std::string& id) {
  book.with_entries([&](auto& entries) { entries.erase(id); });
}

PortEntry snapshot_port_entry(const PortEntry& entry) {
  PortEntry copy = entry;
  copy.listening = net::accepts_connection(entry.port);
  return copy;
}

void sort_port_entries(std::vector<PortEntry>& entries) {
  // The sort is stable, so entries that share a port keep their map order by session id.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PortEntry& a, const PortEntry& b) { return a.port < b.port; });
}

Json write_port_entry_json(const PortEntry& entry) {
  Json out = Json::object();
  out["project_id"] = entry.project_id;
  out["project_name"] = entry.project_name;
  out["port"] = entry.port;
  out["preferred"] = entry.preferred;
  out["moved"] = entry.moved;
  out["listening"] = entry.listening;
  out["command"] = entry.command;
  return out;
}

std::vector<PortEntry> list_ports(PortBook& book) {
  auto entries = book.with_entries([](const auto& all) {
    std::vector<PortEntry> copies;
    copies.reserve(all.size());
    for (const auto& [id, entry] : all) copies.push_back(snapshot_port_entry(entry));
    return copies;
  });
  sort_port_entries(entries);
  return entries;
}

std::uint16_t choose_port(std::uint16_t preferred, const std::vector<std::uint16_t>& booked) {
  for (unsigned k = 0; k < 40; ++k) {
    // The sum is computed as unsigned, so preferred + k cannot wrap. For example, a preferred port
    // of 65530 tries 65530 to 65535 and then stops.
    const unsigned candidate = preferred + k;
    if (candidate > 65535) break;
    const auto port = static_cast<std::uint16_t>(candidate);
    if (std::find(booked.begin(), booked.end(), port) != booked.end()) continue;
    if (!net::accepts_connection(port)) return port;
  }
  // Reached when every candidate was booked or answered. For example, 3000 gives 3040, and 65530
  // gives 65535.
  return static_cast<std::uint16_t>(std::min(unsigned{preferred} + 40, 65535u));
}

}  // namespace quelto_app_lib::infrastructure::ports
