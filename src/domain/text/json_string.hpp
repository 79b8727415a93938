#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::domain::text {

// Appends `text`, which must be valid UTF-8, as a JSON string with its quotes,
// escaped exactly as the JSON library writes it: '"', '\' and the control
// characters below U+0020, nothing else. For texts sent so often (terminal
// output) that building a JSON value for each would cost more than the rest.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quelto_app_lib::domain::text
