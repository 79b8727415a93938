#include "domain/text/byte_order.hpp"

#include <algorithm>
#include <cstring>

namespace quelto_app_lib::domain::text {

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  // memcmp compares as unsigned char, whatever the signedness of char.
  const std::size_t common = std::min(a.size(), b.size());
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

bool byte_less(std::string_view a, std::string_view b) { return compare_bytes(a, b) < 0; }

}  // namespace quelto_app_lib::domain::text
