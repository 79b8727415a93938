#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quelto_test {

// The properties of a text as java.util.Properties.load(Reader) reads them:
// its line reader (continuations, comments, blank lines; '\n', '\r' and
// "\r\n" end lines), its key and separator rule and its escapes. A later
// entry of a key replaces an earlier one. A malformed \u escape is the error,
// as Java refuses the whole text for it.
std::expected<std::map<std::string, std::string>, std::string> load_java_properties(std::string_view utf8);

// Of what Java reads, the keys that the listing can show (all but the empty one);
// a byte-order mark counts for no part of the first key, as in the listing.
// A text Java refuses is a test failure and gives no rows.
std::map<std::string, std::string> java_property_rows(std::string_view utf8);

}  // namespace quelto_test
