#pragma once

#include <optional>
#include <string>

namespace quelto_app_lib::infrastructure::pty_manager {

// Every terminal session by session id.
class PtyState {};

// "/usr/bin/zsh" when that path exists, else "/bin/zsh" when it exists.
std::optional<std::string> find_zsh();

}  // namespace quelto_app_lib::infrastructure::pty_manager
