/*
 * Starts the application and ends the process. It initialises the git library and sets up a
 * desktop shell builder with three services, the shared states and the single command handler. It
 * then builds the configuration on a thread with an 8 MiB stack, runs the main loop, and leaves
 * through _exit with the loop's code.
 */
#include "lib/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/fatal.hpp"
#include "infrastructure/git/git_library.hpp"
#include "lib/app_context.hpp"
#include "lib/command_table.hpp"
#include "lib/states.hpp"
#include "platform/desktop_shell.hpp"

namespace quelto_app_lib {
namespace {

// Builds the context on a thread with an 8 MiB stack and waits for it.
platform::AppConfig build_context_on_large_stack() {
  // The slot lives on this thread's stack. The new thread writes into it, and pthread_join makes
  // that write visible before it is read.
  struct Slot {
    std::optional<platform::AppConfig> config;
  } slot;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Only the stack size is changed. Destroying attr right after pthread_create does not affect the
  // thread already made.
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        static_cast<Slot*>(arg)->config = build_app_context();
        return nullptr;
      },
      &slot);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  if (const int joined = pthread_join(thread, nullptr); joined != 0) {
    fatal(std::string("failed to join the context thread: ") + std::strerror(joined));
  }
  // Guards the read below; an empty optional here means the builder thread never stored a config.
  if (!slot.config) fatal("the application context was not built");
  return std::move(*slot.config);
}

}  // namespace

void run(int argc, char** argv) {
  infrastructure::git::init_git_library();  // before any thread: it sets variables
  platform::ShellBuilder builder;
  builder.add_service(platform::Service::Dialog)
      .add_service(platform::Service::Store)
      .add_service(platform::Service::Opener);
  register_states(builder.states());
  auto context = build_context_on_large_stack();
  builder.invoke_handler([](platform::AppHandle& app, std::string_view name, Json args,
                            platform::Responder& responder, bool bytes_payload) {
    return dispatch_command(app, name, std::move(args), responder, bytes_payload);
  });
  const int code = builder.run(std::move(context), argc, argv);
  // Detached reader and waiter threads may still run: leave without running
  // static destructors under them.
  std::fflush(nullptr);
  // _exit skips atexit handlers and static destructors, so buffered stdio is flushed by hand on
  // the line above.
  _exit(code);
}

}  // namespace quelto_app_lib
