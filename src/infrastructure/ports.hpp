#pragma once

namespace quelto_app_lib::infrastructure::ports {

// The port entry of each session that runs a dev server.
class PortBook {};

}  // namespace quelto_app_lib::infrastructure::ports
