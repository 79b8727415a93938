/*
 * Turns a scan result into one JSON object and orders its two lists by name. Projects are written
 * by write_project_json and skipped folders become name/reason objects. Both sorts compare raw
 * bytes through text::byte_less.
 */
#include "domain/scan_result.hpp"

#include <algorithm>

#include "domain/text/byte_order.hpp"

namespace quelto_app_lib::domain {

Json write_scan_result_json(const ScanResult& result) {
  Json projects = Json::array();
  for (const auto& project : result.projects) projects.push_back(write_project_json(project));
  Json skipped = Json::array();
  for (const auto& folder : result.skipped) {
    Json entry = Json::object();
    entry["name"] = folder.name;
    entry["reason"] = folder.reason;
    skipped.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["projects"] = std::move(projects);
  out["skipped"] = std::move(skipped);
  out["root_is_project"] = result.root_is_project;
  return out;
}

// std::stable_sort keeps projects with equal names in the order they arrived.
void sort_by_name(std::vector<Project>& projects) {
  std::stable_sort(projects.begin(), projects.end(),
                   [](const Project& a, const Project& b) { return text::byte_less(a.name, b.name); });
}

void sort_by_name(std::vector<SkippedFolder>& skipped) {
  std::stable_sort(skipped.begin(), skipped.end(), [](const SkippedFolder& a, const SkippedFolder& b) {
    return text::byte_less(a.name, b.name);
  });
}

}  // namespace quelto_app_lib::domain
