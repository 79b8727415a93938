#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Ports written in project configuration: scripts, .env files and Spring
// server settings.
namespace quelto_app_lib::domain::config_ports {

// The whole text must be an optional '+' and one or more ASCII digits worth
// at most 65535; 0 is a port.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The port given to a script by "--port=", "--port ", "-p=" or "-p " (tried in
// this order, first occurrence of each); a port through a variable gives none.
std::optional<std::uint16_t> port_from_script(std::string_view script);

// The value of the first "PORT=" line of a .env text; a line that carries no
// port ends the search all the same.
std::optional<std::uint16_t> dotenv_port(std::string_view text);

// The first "server.port = N" line of a .properties text that carries a port.
std::optional<std::uint16_t> properties_server_port(std::string_view text);

// The "port:" inside the "server:" block of a YAML text; the first such line
// that carries no number ends the search in this text.
std::optional<std::uint16_t> yaml_server_port(std::string_view text);

}  // namespace quelto_app_lib::domain::config_ports
