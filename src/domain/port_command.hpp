#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelto_app_lib::domain::port_command {

// Whether `word` occurs in `text` with no ASCII letter or digit right before
// or right after it.
bool contains_word(std::string_view text, std::string_view word);

// Whether a start command is taken to start a server: it does not build, and
// it does not only watch.
bool is_dev_command(std::string_view command);

// The command rewritten to listen on `port`: every port option it names gets
// the port; when that changes nothing, the option that suits the project kind
// is added.
std::string apply_port(std::string_view command, std::uint16_t port, std::string_view kind);

std::string angular_port_flag(std::string_view command, std::uint16_t port);
std::string spring_port_flag(std::string_view command, std::uint16_t port);

}  // namespace quelto_app_lib::domain::port_command
