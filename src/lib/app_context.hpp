#pragma once

#include "platform/app_config.hpp"

namespace quelto_app_lib {

// The application's fixed configuration: identity, main window, policy,
// permissions and the embedded web UI.
platform::AppConfig build_app_context();

}  // namespace quelto_app_lib
