#pragma once

#include <string_view>

namespace quelto_app_lib::platform {

// The fully qualified name of T as the compiler spells it, e.g.
// "quelto_app_lib::infrastructure::ports::PortBook".
template <class T>
constexpr std::string_view type_name() {
  std::string_view name = __PRETTY_FUNCTION__;
  constexpr std::string_view marker = "T = ";
  const auto start = name.find(marker) + marker.size();
  const auto end = name.find_first_of(";]", start);
  return name.substr(start, end - start);
}

}  // namespace quelto_app_lib::platform
