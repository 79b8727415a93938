#pragma once

// Shared by the desktop shell's GTK and WebKit files only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "platform/app_config.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/event_queue.hpp"
#include "platform/store_service.hpp"
#include "platform/task_pool.hpp"

namespace quelto_app_lib::platform {

inline constexpr const char* kAppScheme = "quelto";
inline constexpr const char* kAppOrigin = "quelto://localhost/";

// The running desktop shell: the application handle that handlers see, and
// the GTK objects it drives. Lives from the start of the main loop to exit.
struct Shell final : AppHandle {
  AppConfig config;
  StateRegistry* registry = nullptr;  // owned by the builder, outlives the shell
  CommandHandlerFn handler;
  bool dialogs_enabled = false;
  bool store_enabled = false;
  bool opener_enabled = false;
  bool automation = false;
  TaskPool pool;
  EventQueue events{1u << 20, 8u << 20};
  std::unique_ptr<StoreService> store;
  std::string bridge_secret;

  GtkWidget* main_window = nullptr;
  WebKitWebView* main_view = nullptr;  // owned by main_window
  WebKitWebContext* context = nullptr;
  WebKitWebContext* doc_context = nullptr;  // documentation pages: no scheme, no bridge
  std::map<std::string, GtkWidget*> doc_windows;
  gint64 last_web_process_restart = 0;  // monotonic microseconds, 0 before the first

  void emit(std::string_view event, Json payload) override;
  void emit_json(std::string_view event, std::string_view payload_json) override;
  std::string version() const override { return config.identity.version; }
  StateRegistry& states() override { return *registry; }
  TaskPool& tasks() override { return pool; }
  std::expected<void, std::string> show_window(const WindowRequest& request) override;

  const PermissionSet* permissions_for(std::string_view label) const;
};

// webkit_scheme_handler.cpp
void install_app_scheme(Shell& shell);

// webkit_bridge.cpp
void install_bridge(Shell& shell, WebKitUserContentManager* manager);
void flush_events(Shell& shell);

// gtk_services.cpp: the built-in services of the page ("plugin:…" names).
// Returns false when the name is not a built-in service.
bool handle_builtin(Shell& shell, std::string_view name, const Json& args, Responder& responder);
std::expected<void, std::string> open_external(const Shell& shell, const std::string& url);
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);

}  // namespace quelto_app_lib::platform
