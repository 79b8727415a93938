/*
 * Maps each switch outcome to a fixed snake_case word through a visitor with one overload per
 * alternative; std::visit needs every alternative handled, so a new outcome without an overload
 * fails to compile.
 */
#include "domain/git/switch_report.hpp"

namespace quelto_app_lib::domain::git {

std::string_view report_kind_word(const SwitchReport& report) {
  struct Word {
    std::string_view operator()(const Updated&) const { return "updated"; }
    std::string_view operator()(const UpToDate&) const { return "up_to_date"; }
    std::string_view operator()(const Diverged&) const { return "diverged"; }
    std::string_view operator()(const Created&) const { return "created"; }
    std::string_view operator()(const Skipped&) const { return "skipped"; }
    std::string_view operator()(const Failed&) const { return "failed"; }
  };
  return std::visit(Word{}, report);
}

}  // namespace quelto_app_lib::domain::git
