/*
 * Outcome types of one branch switch, gathered into the SwitchReport variant that report_kind_word
 * names.
 */
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "domain/git/switch_plan.hpp"

namespace quelto_app_lib::domain::git {

// The outcome of one switch. `branch` is always the requested name as given.
struct Updated {
  std::string branch;
  bool checked_out = false;
  bool fast_forwarded = false;
  bool operator==(const Updated&) const = default;
};
struct UpToDate {
  std::string branch;
  bool operator==(const UpToDate&) const = default;
};
struct Diverged {
  std::string branch;
  bool checked_out = false;
  bool operator==(const Diverged&) const = default;
};
struct Created {
  std::string branch;
  bool tracked = false;
  bool operator==(const Created&) const = default;
};
// Unlike the other outcomes, Skipped and Failed carry no branch name, only a reason or a message.
struct Skipped {
  BlockReason reason;
  bool operator==(const Skipped&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
using SwitchReport = std::variant<Updated, UpToDate, Diverged, Created, Skipped, Failed>;

// The word for the outcome held, e.g. a Created report gives "created".
std::string_view report_kind_word(const SwitchReport& report);

}  // namespace quelto_app_lib::domain::git
