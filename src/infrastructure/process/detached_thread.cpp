/*
 * Runs a body on a detached thread and reports a failure to create the thread as an error text
 * naming the purpose, instead of an exception.
 */
#include "infrastructure/process/detached_thread.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>


namespace quelto_app_lib::infrastructure::process {

std::expected<void, std::string> start_detached_thread(std::string_view what, std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Cannot start the {}: {}", what, e.code().message()));
  }
  return {};
}

}  // namespace quelto_app_lib::infrastructure::process
