/*
 * Builds the system_info reply from probe_system's results, the app version and the build time.
 * "os" and "arch" are fixed strings here, and probe values that are absent become null.
 */
#include "adapters/commands/system_info.hpp"

#include "base/built_at.hpp"
#include "infrastructure/system_probe.hpp"

namespace quelto_app_lib::adapters::commands {
namespace {

Json optional_text(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

CommandResult system_info(CommandCall& call) {
  // The handle's app version is passed to the probe, and the reply reads it back as
  // info.app_version.
  const auto info = infrastructure::system_probe::probe_system(call.app().version());
  Json out = Json::object();
  out["app_version"] = info.app_version;
  out["built_at"] = built_at();
  out["os"] = "linux";
  out["os_version"] = optional_text(info.os_version);
  out["arch"] = "x86_64";
  out["home"] = optional_text(info.home);
  out["zsh"] = optional_text(info.zsh);
  out["oh_my_zsh"] = info.oh_my_zsh;
  out["starship"] = info.starship;
  out["bash_version"] = optional_text(info.bash_version);
  return out;
}

}  // namespace quelto_app_lib::adapters::commands
