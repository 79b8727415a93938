#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace quelto_app_lib::platform {

class StateRegistry;
class TaskPool;

// A window that shows one external page, made on request (documentation pages).
struct WindowRequest {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
};

// What command handlers and their threads may ask of the application shell.
// The desktop shell and the headless command runner each implement it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends an event to the page. Safe from any thread. Off the main thread it
  // may block while the page is behind, which slows the producer down instead
  // of letting memory grow.
  virtual void emit(std::string_view event, Json payload) = 0;

  // The same with the payload already written as JSON text, for events sent
  // so often that building a JSON value for each would weigh.
  virtual void emit_json(std::string_view event, std::string_view payload_json) = 0;

  // The application's version, "major.minor.patch".
  virtual std::string version() const = 0;

  virtual StateRegistry& states() = 0;
  virtual TaskPool& tasks() = 0;

  // Shows the window with that label, navigated to the request's address,
  // creating it when there is none. Main thread only.
  virtual std::expected<void, std::string> show_window(const WindowRequest& request) = 0;
};

}  // namespace quelto_app_lib::platform
