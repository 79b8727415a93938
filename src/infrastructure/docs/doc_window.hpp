#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/app_handle.hpp"

namespace quelto_app_lib::infrastructure::docs {

inline constexpr int kDocWindowWidth = 1180;
inline constexpr int kDocWindowHeight = 780;

// "story-{id}" for the kind "storybook", "api-{id}" for any other kind, with
// every character but an ASCII letter or digit written as one '-'.
std::string doc_window_label(std::string_view kind, std::string_view project_id);

// Shows a local page in the project's window of that kind: the existing window
// is navigated, shown and focused; otherwise a new one is made. Main thread only.
std::expected<void, std::string> show_doc_window(platform::AppHandle& app, const std::string& project_id,
                                                 const std::string& title, const std::string& url,
                                                 const std::string& kind);

}  // namespace quelto_app_lib::infrastructure::docs
