#include <gtk/gtk.h>

#include "lib/fatal.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/task_pool.hpp"

namespace quelto_app_lib::platform {

struct ShellBuilder::Impl {
  StateRegistry states;
  CommandHandlerFn handler;
};

ShellBuilder::ShellBuilder() : m_impl(std::make_unique<Impl>()) {}
ShellBuilder::~ShellBuilder() = default;
ShellBuilder& ShellBuilder::add_service(Service) { return *this; }
StateRegistry& ShellBuilder::states() { return m_impl->states; }
ShellBuilder& ShellBuilder::invoke_handler(CommandHandlerFn handler) {
  m_impl->handler = std::move(handler);
  return *this;
}

int ShellBuilder::run(AppConfig, int argc, char** argv) {
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    fatal(std::string("Failed to initialize gtk backend!: ") + (error ? error->message : ""));
  }
  gtk_main();
  return 0;
}

}  // namespace quelto_app_lib::platform
