#pragma once

namespace quelto_app_lib::infrastructure::running {

// Session id of each started run, with whether the shell reported its start.
class RunningSessions {};

}  // namespace quelto_app_lib::infrastructure::running
