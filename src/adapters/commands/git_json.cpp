/*
 * Turns the git domain records into JSON objects for command replies. A variant record, either a
 * branch plan or a switch report, starts as an object whose "kind" is the domain's word for its
 * active alternative. std::visit with the Overloaded helper then adds only that alternative's
 * fields. Optional strings that are absent are written as JSON null, so their keys are still
 * present.
 */
#include "adapters/commands/git_json.hpp"

#include "domain/project.hpp"

#include <optional>
#include <string>

namespace quelto_app_lib::adapters::commands {
namespace {

namespace dg = domain::git;

// An absent value is written as null rather than leaving the key out.
Json optional_json(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Merges lambdas into one visitor that has all their call operators, so std::visit picks the
// lambda by the alternative's type.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

Json kind_object(std::string_view kind) {
  Json object = Json::object();
  object["kind"] = kind;
  return object;
}

}  // namespace

void write_git_status_json(Json& object, std::string_view key, const dg::GitStatus& status) {
  object[std::string(key)] = domain::write_git_state_json(status);
}

void write_block_reason(Json& object, dg::BlockReason reason) {
  object["reason"] = dg::block_reason_word(reason);
}

// "branch" is null when no branch is known; "status" is the object from
// domain::write_git_state_json.
Json project_git_json(const dg::ProjectGit& git) {
  Json out = Json::object();
  out["branch"] = optional_json(git.branch);
  write_git_status_json(out, "status", git.status);
  return out;
}

Json branch_list_json(const dg::BranchList& list) {
  Json out = Json::object();
  out["local"] = list.local;
  out["remote"] = list.remote;
  out["current"] = optional_json(list.current);
  out["root"] = optional_json(list.root);
  return out;
}

// TrackRemote and NeedsBase add nothing beyond "kind". For example, a Blocked plan gives only
// "kind" and "reason".
Json branch_plan_json(const dg::BranchPlan& plan) {
  Json out = kind_object(dg::plan_kind_word(plan));
  std::visit(Overloaded{
                 [&](const dg::AlreadyOn& on) {
                   out["fast_forward"] = on.fast_forward;
                   out["diverged"] = on.diverged;
                 },
                 [&](const dg::CheckoutLocal& local) {
                   out["fast_forward"] = local.fast_forward;
                   out["diverged"] = local.diverged;
                 },
                 [](const dg::TrackRemote&) {},
                 [](const dg::NeedsBase&) {},
                 [&](const dg::Blocked& blocked) { write_block_reason(out, blocked.reason); },
             },
             plan);
  return out;
}

// Nests the branch plan under "plan" and writes the three optional strings as null when they are
// absent.
Json switch_plan_json(const dg::SwitchPlan& plan) {
  Json out = Json::object();
  out["plan"] = branch_plan_json(plan.plan);
  out["fetch_error"] = optional_json(plan.fetch_error);
  out["current_branch"] = optional_json(plan.current_branch);
  out["repo_root"] = optional_json(plan.repo_root);
  return out;
}

// Each report alternative writes only its own fields. Skipped reuses write_block_reason, and
// Failed carries its message.
Json switch_report_json(const dg::SwitchReport& report) {
  Json out = kind_object(dg::report_kind_word(report));
  std::visit(Overloaded{
                 [&](const dg::Updated& updated) {
                   out["branch"] = updated.branch;
                   out["checked_out"] = updated.checked_out;
                   out["fast_forwarded"] = updated.fast_forwarded;
                 },
                 [&](const dg::UpToDate& current) { out["branch"] = current.branch; },
                 [&](const dg::Diverged& diverged) {
                   out["branch"] = diverged.branch;
                   out["checked_out"] = diverged.checked_out;
                 },
                 [&](const dg::Created& created) {
                   out["branch"] = created.branch;
                   out["tracked"] = created.tracked;
                 },
                 [&](const dg::Skipped& skipped) { write_block_reason(out, skipped.reason); },
                 [&](const dg::Failed& failed) { out["message"] = failed.message; },
             },
             report);
  return out;
}

}  // namespace quelto_app_lib::adapters::commands
