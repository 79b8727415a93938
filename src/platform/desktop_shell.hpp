#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/json.hpp"
#include "platform/app_config.hpp"
#include "platform/app_handle.hpp"
#include "platform/responder.hpp"
#include "platform/state_registry.hpp"

namespace quelto_app_lib::platform {

// Answers a named command; returns false when the name is not one.
using CommandHandlerFn =
    std::function<bool(AppHandle& app, std::string_view name, Json args, Responder& responder,
                        bool bytes_payload)>;

enum class Service { Dialog, Store, Opener };

// Builds the desktop shell: a GTK window with a web view serving the embedded
// web UI, the command bridge, events, and the built-in services.
class ShellBuilder {
 public:
  ShellBuilder();
  ~ShellBuilder();
  ShellBuilder(const ShellBuilder&) = delete;
  ShellBuilder& operator=(const ShellBuilder&) = delete;

  ShellBuilder& add_service(Service service);
  StateRegistry& states();
  ShellBuilder& invoke_handler(CommandHandlerFn handler);

  // Initialises GTK, creates the main window and runs the main loop on the
  // calling thread; returns the loop's exit code. Options of the shell itself
  // ("--automation") are taken out of argv before GTK sees it.
  int run(AppConfig config, int argc, char** argv);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace quelto_app_lib::platform
