#include "infrastructure/pty_manager.hpp"

#include <filesystem>
#include <system_error>

namespace quelto_app_lib::infrastructure::pty_manager {

std::optional<std::string> find_zsh() {
  for (const char* candidate : {"/usr/bin/zsh", "/bin/zsh"}) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace quelto_app_lib::infrastructure::pty_manager
