#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quelto_app_lib::domain::url {

// Special schemes (http, https, ws, wss, ftp, file) have domain hosts; every
// other scheme keeps its host as opaque text.
enum class HostKind { Domain, Opaque };

// Reads the host part of an address as a browser does and answers it as the
// address is written back: a domain in ASCII lower case (international names
// through UTS #46), an IPv4 address in dotted decimal, an IPv6 address in
// brackets in its shortest form, or an opaque host percent-encoded. The error is
// a short description of what is wrong with the host.
std::expected<std::string, std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace quelto_app_lib::domain::url
