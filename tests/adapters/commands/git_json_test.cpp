/*
 * Checks the JSON shapes used in git command replies. Branch plans and switch reports are variants
 * written as a kind tag followed by that alternative's own members. The plain records keep their
 * member order. Each case compares the full dump text, so key order and spelling are fixed by
 * these strings.
 */
#include "adapters/commands/git_json.hpp"

#include <gtest/gtest.h>

namespace {

namespace cmd = quelto_app_lib::adapters::commands;
namespace dg = quelto_app_lib::domain::git;

TEST(GitJson, PlansWriteKindFirstThenTheirMembers) {
  const std::pair<dg::BranchPlan, const char*> cases[] = {
      {dg::AlreadyOn{true, false}, R"({"kind":"already_on","fast_forward":true,"diverged":false})"},
      {dg::CheckoutLocal{false, true},
       R"({"kind":"checkout_local","fast_forward":false,"diverged":true})"},
      {dg::TrackRemote{}, R"({"kind":"track_remote"})"},
      {dg::NeedsBase{}, R"({"kind":"needs_base"})"},
      {dg::Blocked{dg::BlockReason::CherryPickInProgress},
       R"({"kind":"blocked","reason":"cherry_pick_in_progress"})"},
  };
  // Alternatives with no members, such as track_remote and needs_base, write only their kind.
  for (const auto& [plan, json] : cases) EXPECT_EQ(cmd::branch_plan_json(plan).dump(), json);
}

TEST(GitJson, ReportsWriteKindFirstThenTheirMembers) {
  const std::pair<dg::SwitchReport, const char*> cases[] = {
      {dg::Updated{"a", true, false},
       R"({"kind":"updated","branch":"a","checked_out":true,"fast_forwarded":false})"},
      {dg::UpToDate{"a"}, R"({"kind":"up_to_date","branch":"a"})"},
      {dg::Diverged{"a", false}, R"({"kind":"diverged","branch":"a","checked_out":false})"},
      {dg::Created{"a", true}, R"({"kind":"created","branch":"a","tracked":true})"},
      {dg::Skipped{dg::BlockReason::NoRepository}, R"({"kind":"skipped","reason":"no_repository"})"},
      {dg::Failed{"Choose a base branch"}, R"({"kind":"failed","message":"Choose a base branch"})"},
  };
  for (const auto& [report, json] : cases) EXPECT_EQ(cmd::switch_report_json(report).dump(), json);
}

TEST(GitJson, RecordsKeepTheirMemberOrder) {
  dg::SwitchPlan plan;
  plan.plan = dg::NeedsBase{};
  plan.fetch_error = "offline";
  plan.repo_root = "/w";
  // current_branch was never set, so it comes out as null in its place.
  EXPECT_EQ(cmd::switch_plan_json(plan).dump(),
            R"({"plan":{"kind":"needs_base"},"fetch_error":"offline","current_branch":null,"repo_root":"/w"})");
  // behind holds the largest 32-bit unsigned value, 4294967295, and is written in full.
  EXPECT_EQ(cmd::project_git_json({"main", {true, 1, 4294967295u}}).dump(),
            R"({"branch":"main","status":{"dirty":true,"ahead":1,"behind":4294967295}})");
  // An empty remote list is written as [], and an absent current branch as null.
  EXPECT_EQ(cmd::branch_list_json({{"a"}, {}, std::nullopt, "/w"}).dump(),
            R"({"local":["a"],"remote":[],"current":null,"root":"/w"})");
}

}  // namespace
