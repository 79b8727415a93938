#include "infrastructure/ports.hpp"

#include <algorithm>

#include "infrastructure/port_probe.hpp"

namespace quelto_app_lib::infrastructure::ports {

void release_port(PortBook& book, const std::string& id) {
  book.with_entries([&](auto& entries) { entries.erase(id); });
}

PortEntry snapshot_port_entry(const PortEntry& entry) {
  PortEntry copy = entry;
  copy.listening = accepts_connection(entry.port);
  return copy;
}

void sort_port_entries(std::vector<PortEntry>& entries) {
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

}  // namespace quelto_app_lib::infrastructure::ports
