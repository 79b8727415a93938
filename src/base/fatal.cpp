/*
 * Prints the failure with its source position, flushes standard error, then aborts the process.
 */
#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace quelto_app_lib {

void fatal(std::string_view message, std::source_location where) {
  // The %.*s precision bounds the print, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s at %s:%u\n", static_cast<int>(message.size()), message.data(), where.file_name(),
               static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}

}  // namespace quelto_app_lib
