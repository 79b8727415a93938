#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/git/branch_list.hpp"

namespace quelto_app_lib::domain::git {

// Why a repository cannot switch.
enum class BlockReason {
  NoRepository,
  UncommittedChanges,
  MergeInProgress,
  RebaseInProgress,
  CherryPickInProgress,
  OtherOperation,
  InvalidName,
};

std::string_view block_reason_word(BlockReason reason);

// What a switch to the branch would do.
struct AlreadyOn {
  bool fast_forward = false;
  bool diverged = false;
  bool operator==(const AlreadyOn&) const = default;
};
struct CheckoutLocal {
  bool fast_forward = false;
  bool diverged = false;
  bool operator==(const CheckoutLocal&) const = default;
};
struct TrackRemote {
  bool operator==(const TrackRemote&) const = default;
};
struct NeedsBase {
  bool operator==(const NeedsBase&) const = default;
};
struct Blocked {
  BlockReason reason;
  bool operator==(const Blocked&) const = default;
};
using BranchPlan = std::variant<AlreadyOn, CheckoutLocal, TrackRemote, NeedsBase, Blocked>;

std::string_view plan_kind_word(const BranchPlan& plan);

struct SwitchPlan {
  BranchPlan plan;
  std::optional<std::string> fetch_error;
  std::optional<std::string> current_branch;
  std::optional<std::string> repo_root;
  bool operator==(const SwitchPlan&) const = default;
};

// What the planner read from the repository.
struct RepositoryFacts {
  // The operation in progress (merge, rebase, ...), when one blocks a switch.
  std::optional<BlockReason> operation;
  bool dirty = false;
  std::optional<std::string> current;
  std::vector<LocalBranch> local;    // sorted by name
  std::vector<std::string> remote;   // branches of origin
};

// The blocking reason of a libgit2 repository state value; none for no
// operation. A state this code does not know blocks as another operation.
std::optional<BlockReason> block_reason_for_state(int state);

// The plan for switching to `branch`: the first rule that applies wins.
BranchPlan decide_branch_plan(const RepositoryFacts& facts, std::string_view branch);

}  // namespace quelto_app_lib::domain::git
