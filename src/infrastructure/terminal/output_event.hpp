#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::infrastructure::terminal {

// Replaces `out` with the JSON text of a `pty-output` payload, {"project_id":
// id, "data": text}. Both must be valid UTF-8. Built straight into a buffer
// that the reader keeps, since a terminal in a flood sends one per read.
void write_output_payload(std::string& out, std::string_view id, std::string_view text);

}  // namespace quelto_app_lib::infrastructure::terminal
