#pragma once

#include <nlohmann/json.hpp>

namespace quelto_app_lib {

// Every JSON value of the back end keeps the order in which members were added,
// so records are written with their members in their documented order.
using Json = nlohmann::ordered_json;

}  // namespace quelto_app_lib
