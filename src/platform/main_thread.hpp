#pragma once

#include <functional>

namespace quelto_app_lib::platform {

// The one way onto the GTK main thread: runs `task` from the main loop.
void post_to_main(std::function<void()> task);

// Runs `task` now when called on the main thread, else posts it.
void run_on_main(std::function<void()> task);

bool is_main_thread();

// Records the calling thread as the main thread; called once at start.
void mark_main_thread();

}  // namespace quelto_app_lib::platform
