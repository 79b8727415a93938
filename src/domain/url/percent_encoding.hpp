#pragma once

#include <string>
#include <string_view>

namespace quelto_app_lib::domain::url {

// The byte sets a URL writes percent-encoded, each a superset of the one before
// it (except Fragment, which only adds to C0Control).
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, writing every byte of the set as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Replaces each "%XX" with its byte; a '%' not followed by two hex digits stays.
std::string percent_decode(std::string_view text);

}  // namespace quelto_app_lib::domain::url
