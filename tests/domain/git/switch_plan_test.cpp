/*
 * Tests the branch-switch decision helpers: how a numeric repository state becomes a BlockReason,
 * the snake_case word for each reason, and how decide_branch_plan turns RepositoryFacts plus a
 * requested branch name into one plan. The facts helper builds the inputs for the last test, which
 * then sets the operation and dirty flags on some of them directly.
 */
#include "domain/git/switch_plan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace dg = quelto_app_lib::domain::git;
using dg::BlockReason;

// Zero is the only state that maps to no block; states outside the listed ones, like 42, fall back
// to OtherOperation rather than being treated as clean.
TEST(BlockReasonForState, MapsEveryLibgit2State) {
  const std::pair<int, std::optional<BlockReason>> cases[] = {
      {0, std::nullopt},
      {1, BlockReason::MergeInProgress},
      {2, BlockReason::OtherOperation},
      {3, BlockReason::OtherOperation},
      {4, BlockReason::CherryPickInProgress},
      {5, BlockReason::CherryPickInProgress},
      {6, BlockReason::OtherOperation},
      {7, BlockReason::RebaseInProgress},
      {8, BlockReason::RebaseInProgress},
      {9, BlockReason::RebaseInProgress},
      {10, BlockReason::OtherOperation},
      {11, BlockReason::OtherOperation},
      {42, BlockReason::OtherOperation},
  };
  for (const auto& [state, reason] : cases) {
    EXPECT_EQ(dg::block_reason_for_state(state), reason) << state;
  }
}

// Each word is the enumerator name in lower case with an underscore before each inner capital.
TEST(BlockReasonWord, IsTheSnakeCaseWord) {
  EXPECT_EQ(dg::block_reason_word(BlockReason::NoRepository), "no_repository");
  EXPECT_EQ(dg::block_reason_word(BlockReason::UncommittedChanges), "uncommitted_changes");
  EXPECT_EQ(dg::block_reason_word(BlockReason::MergeInProgress), "merge_in_progress");
  EXPECT_EQ(dg::block_reason_word(BlockReason::RebaseInProgress), "rebase_in_progress");
  EXPECT_EQ(dg::block_reason_word(BlockReason::CherryPickInProgress), "cherry_pick_in_progress");
  EXPECT_EQ(dg::block_reason_word(BlockReason::OtherOperation), "other_operation");
  EXPECT_EQ(dg::block_reason_word(BlockReason::InvalidName), "invalid_name");
}

// The name labels the failing row, since the loop runs every case inside a single test.
struct DecideCase {
  const char* name;
  dg::RepositoryFacts facts;
  std::string branch;
  dg::BranchPlan expected;
};

// Leaves operation and dirty at their defaults, so callers that need a blocked or dirty repository
// set those fields on the returned value.
dg::RepositoryFacts facts(std::optional<std::string> current, std::vector<dg::LocalBranch> local,
                          std::vector<std::string> remote = {}) {
  dg::RepositoryFacts f;
  f.current = std::move(current);
  f.local = std::move(local);
  f.remote = std::move(remote);
  return f;
}

TEST(DecideBranchPlan, FirstRuleThatAppliesWins) {
  auto merging = facts("main", {{"main", 0, 0}});
  merging.operation = BlockReason::MergeInProgress;
  merging.dirty = true;
  auto dirty = facts("main", {{"main", 0, 0}});
  dirty.dirty = true;

  // From the rows: in each LocalBranch the first flag of the plan is set when only its third
  // number is nonzero and the second flag when both numbers are, so {1,3} means diverged and {2,0}
  // neither; the current branch counts as AlreadyOn even when missing from the local list; a local
  // branch wins over a remote of the same name; names match case-sensitively, so "main" against
  // "Main" and "MAIN" falls through to NeedsBase.
  const DecideCase cases[] = {
      {"operation before dirt", merging, "main", dg::Blocked{BlockReason::MergeInProgress}},
      {"dirty", dirty, "main", dg::Blocked{BlockReason::UncommittedChanges}},
      {"already on, level", facts("main", {{"main", 0, 0}}), "main", dg::AlreadyOn{false, false}},
      {"already on, behind", facts("main", {{"main", 0, 2}}), "main", dg::AlreadyOn{true, false}},
      {"already on, diverged", facts("main", {{"main", 1, 3}}), "main", dg::AlreadyOn{false, true}},
      {"already on, only ahead", facts("main", {{"main", 2, 0}}), "main", dg::AlreadyOn{false, false}},
      {"already on, not listed", facts("main", {}), "main", dg::AlreadyOn{false, false}},
      {"local", facts("main", {{"dev", 0, 0}, {"main", 0, 0}}), "dev", dg::CheckoutLocal{false, false}},
      {"local behind", facts("main", {{"dev", 0, 1}}), "dev", dg::CheckoutLocal{true, false}},
      {"local diverged", facts("main", {{"dev", 1, 3}}), "dev", dg::CheckoutLocal{false, true}},
      {"local before remote", facts("main", {{"dev", 0, 0}}, {"dev"}), "dev", dg::CheckoutLocal{}},
      {"remote only", facts("main", {}, {"dev"}), "dev", dg::TrackRemote{}},
      {"nowhere", facts(std::nullopt, {}, {"dev"}), "devel", dg::NeedsBase{}},
      {"case matters", facts("Main", {{"Main", 0, 0}}, {"MAIN"}), "main", dg::NeedsBase{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dg::decide_branch_plan(c.facts, c.branch), c.expected) << c.name;
  }
}

}  // namespace
