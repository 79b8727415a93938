#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace quelto_app_lib::infrastructure::process {

// Runs `body` on a new detached thread. When the system has no thread to
// give, `body` does not run and the error text names `what`.
std::expected<void, std::string> start_detached_thread(std::string_view what, std::function<void()> body);

}  // namespace quelto_app_lib::infrastructure::process
