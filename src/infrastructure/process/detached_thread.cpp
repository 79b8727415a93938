#include "infrastructure/process/detached_thread.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

#include "base/fatal.hpp"

namespace quelto_app_lib::infrastructure::process {

void start_detached_thread(std::string_view what, std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    fatal(fmt::format("could not start the {} thread: {}", what, e.what()));
  }
}

}  // namespace quelto_app_lib::infrastructure::process
