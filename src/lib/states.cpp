/*
 * Gives the registry one new instance each of the pty, port and running-session states, owned
 * through shared pointers.
 */
#include "lib/states.hpp"

#include "infrastructure/ports.hpp"
#include "infrastructure/pty_manager.hpp"
#include "infrastructure/running.hpp"

namespace quelto_app_lib {

void register_states(platform::StateRegistry& registry) {
  registry.manage(std::make_shared<infrastructure::pty_manager::PtyState>());
  registry.manage(std::make_shared<infrastructure::ports::PortBook>());
  registry.manage(std::make_shared<infrastructure::running::RunningSessions>());
}

}  // namespace quelto_app_lib
