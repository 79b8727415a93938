#pragma once

#include <functional>
#include <string_view>

namespace quelto_app_lib::infrastructure::process {

// Runs `body` on a new detached thread. A thread that cannot be made is a
// broken invariant: the process ends, naming `what`.
void start_detached_thread(std::string_view what, std::function<void()> body);

}  // namespace quelto_app_lib::infrastructure::process
