/*
 * Decides what switching a repository to a named branch would do, from facts already read about
 * it, and turns plans and block reasons into stable words. decide_branch_plan applies its rules in
 * order: an operation in progress blocks, then uncommitted changes block. After that, being on the
 * branch already, having it locally, or finding it only on origin picks the plan; otherwise a base
 * is needed. A local branch's flags come from its ahead and behind counts.
 */
#include "domain/git/switch_plan.hpp"

#include <algorithm>

namespace quelto_app_lib::domain::git {
namespace {

struct Flags {
  bool fast_forward = false;
  bool diverged = false;
};

// Fast-forward means only behind (0 ahead, 3 behind); diverged means both counts are above zero (2
// and 3). No local branch gives both flags false.
Flags flags_of(const LocalBranch* branch) {
  if (!branch) return {};
  return {.fast_forward = branch->ahead == 0 && branch->behind > 0,
          .diverged = branch->ahead > 0 && branch->behind > 0};
}

const LocalBranch* find_local(const std::vector<LocalBranch>& local, std::string_view name) {
  const auto it = std::ranges::find(local, name, &LocalBranch::name);
  return it == local.end() ? nullptr : &*it;
}

}  // namespace

std::string_view block_reason_word(BlockReason reason) {
  switch (reason) {
    case BlockReason::NoRepository: return "no_repository";
    case BlockReason::UncommittedChanges: return "uncommitted_changes";
    case BlockReason::MergeInProgress: return "merge_in_progress";
    case BlockReason::RebaseInProgress: return "rebase_in_progress";
    case BlockReason::CherryPickInProgress: return "cherry_pick_in_progress";
    case BlockReason::OtherOperation: return "other_operation";
    case BlockReason::InvalidName: return "invalid_name";
  }
  // Reached only for a value outside the named enumerators.
  return "other_operation";
}

std::string_view plan_kind_word(const BranchPlan& plan) {
  struct Word {
    std::string_view operator()(const AlreadyOn&) const { return "already_on"; }
    std::string_view operator()(const CheckoutLocal&) const { return "checkout_local"; }
    std::string_view operator()(const TrackRemote&) const { return "track_remote"; }
    std::string_view operator()(const NeedsBase&) const { return "needs_base"; }
    std::string_view operator()(const Blocked&) const { return "blocked"; }
  };
  return std::visit(Word{}, plan);
}

std::optional<BlockReason> block_reason_for_state(int state) {
  switch (state) {
    case 0: return std::nullopt;                                   // none
    case 1: return BlockReason::MergeInProgress;                   // merge
    case 4: case 5: return BlockReason::CherryPickInProgress;      // cherry-pick (sequence)
    case 7: case 8: case 9: return BlockReason::RebaseInProgress;  // rebase, interactive, merge
    default: return BlockReason::OtherOperation;  // revert, bisect, mailbox and unknown ones
  }
}

BranchPlan decide_branch_plan(const RepositoryFacts& facts, std::string_view branch) {
  if (facts.operation) return Blocked{*facts.operation};
  if (facts.dirty) return Blocked{BlockReason::UncommittedChanges};
  const LocalBranch* local = find_local(facts.local, branch);
  // Tested before the local result is used, so the current branch gives AlreadyOn even when it is
  // missing from the local list, with both flags false.
  if (facts.current && *facts.current == branch) {
    const auto flags = flags_of(local);
    return AlreadyOn{flags.fast_forward, flags.diverged};
  }
  if (local) {
    const auto flags = flags_of(local);
    return CheckoutLocal{flags.fast_forward, flags.diverged};
  }
  if (contains_name(facts.remote, branch)) return TrackRemote{};
  return NeedsBase{};
}

}  // namespace quelto_app_lib::domain::git
