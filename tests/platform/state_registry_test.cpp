/*
 * Tests StateRegistry, which holds one shared object per type. get returns null until manage
 * registers one, and a second registration of the same type ends the process with a message naming
 * the type.
 */
#include "platform/state_registry.hpp"

#include <gtest/gtest.h>

#include "infrastructure/ports.hpp"
#include "lib/states.hpp"

namespace {

using quelto_app_lib::infrastructure::ports::PortBook;
using quelto_app_lib::platform::StateRegistry;

TEST(StateRegistry, RegistersEachTypeOnce) {
  StateRegistry registry;
  EXPECT_EQ(registry.get<PortBook>(), nullptr);
  auto book = std::make_shared<PortBook>();
  registry.manage(book);
  EXPECT_EQ(registry.get<PortBook>(), book);
}

TEST(StateRegistryDeathTest, SecondRegistrationIsFatalAndNamesTheType) {
  // register_states already manages a PortBook here, so the extra manage call is the fatal second
  // one.
  EXPECT_DEATH(
      {
        StateRegistry registry;
        quelto_app_lib::register_states(registry);
        registry.manage(std::make_shared<PortBook>());
      },
      "state for type 'quelto_app_lib::infrastructure::ports::PortBook' is already being managed");
}

}  // namespace
