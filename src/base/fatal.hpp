#pragma once

#include <source_location>
#include <string_view>

namespace quelto_app_lib {

// Ends the process at once for a broken invariant: prints the failure and where
// it was detected, then aborts without unwinding, so no lock is left poisoned.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace quelto_app_lib
