#pragma once

#include "platform/app_config.hpp"

namespace quelto_app_lib::generated {

// The web UI's files, written by the build (tools/embed).
platform::AssetTable embedded_asset_table();

}  // namespace quelto_app_lib::generated
