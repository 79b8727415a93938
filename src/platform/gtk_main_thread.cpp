/*
 * Records which thread runs the GTK main loop and hands tasks to it through GLib idle sources.
 * Each task is boxed on the heap, run once, and then freed by the source's destroy notify. Until
 * mark_main_thread runs, g_main_thread holds the default id, so is_main_thread is false on every
 * thread.
 */
#include <glib.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.hpp"

namespace quelto_app_lib::platform {
namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source after one call makes GLib invoke destroy_task, which deletes the boxed
  // function.
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool is_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)),
                  destroy_task);
}

void run_on_main(std::function<void()> task) {
  if (is_main_thread()) {
    task();
  } else {
    post_to_main(std::move(task));
  }
}

}  // namespace quelto_app_lib::platform
