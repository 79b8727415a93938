#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quelto_app_lib::infrastructure::system_probe {

struct SystemInfo {
  std::string app_version;
  std::optional<std::string> os_version;
  std::optional<std::string> home;
  std::optional<std::string> zsh;
  bool oh_my_zsh = false;
  bool starship = false;
  std::optional<std::string> bash_version;
};

struct ProbeOptions {
  std::filesystem::path os_release = "/etc/os-release";
  // A child that does not end within this is killed and counts as absent:
  // the probe runs on the main thread and must never freeze the window.
  std::chrono::milliseconds child_limit{5000};
};

SystemInfo probe_system(std::string app_version, const ProbeOptions& options = {});

}  // namespace quelto_app_lib::infrastructure::system_probe
