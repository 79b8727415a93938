import { Injectable, inject } from '@angular/core';
import { HostBridge } from '../core/host/host-bridge';

/** The branches of one repository, as `list_git_branches` answers. */
export interface BranchList {
  local: string[];
  remote: string[];
  current: string | null;
  root: string | null;
}

export type BlockReason =
  | 'no_repository'
  | 'uncommitted_changes'
  | 'merge_in_progress'
  | 'rebase_in_progress'
  | 'cherry_pick_in_progress'
  | 'other_operation'
  | 'invalid_name';

export type BranchPlan =
  | { kind: 'already_on'; fast_forward: boolean; diverged: boolean }
  | { kind: 'checkout_local'; fast_forward: boolean; diverged: boolean }
  | { kind: 'track_remote' }
  | { kind: 'needs_base' }
  | { kind: 'blocked'; reason: BlockReason };

export interface SwitchPlan {
  plan: BranchPlan;
  fetch_error: string | null;
  current_branch: string | null;
  repo_root: string | null;
}

export type SwitchReport =
  | { kind: 'updated'; branch: string; checked_out: boolean; fast_forwarded: boolean }
  | { kind: 'up_to_date'; branch: string }
  | { kind: 'diverged'; branch: string; checked_out: boolean }
  | { kind: 'created'; branch: string; tracked: boolean }
  | { kind: 'skipped'; reason: BlockReason }
  | { kind: 'failed'; message: string };

/** The back end's branch commands; the preview answers them through its own bridge. */
@Injectable({ providedIn: 'root' })
export class GitAdapter {
  private readonly bridge = inject(HostBridge);

  listBranches(path: string): Promise<BranchList> {
    return this.bridge.invoke<BranchList>('list_git_branches', { path });
  }

  plan(path: string, branch: string, fetch: boolean): Promise<SwitchPlan> {
    return this.bridge.invoke<SwitchPlan>('plan_branch_switch', { path, branch, fetch });
  }

  switchBranch(path: string, branch: string, base: string | null): Promise<SwitchReport> {
    return this.bridge.invoke<SwitchReport>('switch_branch', { path, branch, base });
  }
}
