import { Injectable, inject } from '@angular/core';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project } from '../workspaces/workspace.model';
import {
  BranchGroup,
  EMPTY_LISTING,
  POOL_LIMIT,
  canSwitch,
  defaultBase,
  reportBranch,
  runPool,
} from './branch-rules';
import { BranchList, GitAdapter, SwitchReport } from './git.adapter';

/** Back-end rejections are plain texts; only the UI's own errors carry a message worth showing. */
function scriptMessage(reason: unknown, fallback: string): string {
  return reason instanceof Error && reason.message ? reason.message : fallback;
}

const PLAN_FAILED = 'Could not read this repository';
const SWITCH_FAILED = 'Could not switch branch';

@Injectable({ providedIn: 'root' })
export class BranchService {
  private readonly git = inject(GitAdapter);
  private readonly workspaces = inject(WorkspaceService);

  /** The branch listing of every project's folder; a failing one is empty. */
  async describe(projects: readonly Project[]): Promise<Map<string, BranchList>> {
    const listings = await runPool(projects, POOL_LIMIT, (project) =>
      this.git.listBranches(project.path).catch(() => EMPTY_LISTING),
    );
    return new Map(projects.map((project, i) => [project.id, listings[i]]));
  }

  /** Plans the switch in every group's repository, fetching first. */
  preview(groups: readonly BranchGroup[], branch: string): Promise<BranchGroup[]> {
    return runPool(groups, POOL_LIMIT, async (group): Promise<BranchGroup> => {
      const path = group.projects[0]?.path;
      if (path === undefined)
        return { ...group, preview: null, error: PLAN_FAILED, base: '', report: null };
      try {
        const plan = await this.git.plan(path, branch, true);
        const base = plan.plan.kind === 'needs_base' ? defaultBase(group.remote) : '';
        return { ...group, preview: plan, error: null, base, report: null };
      } catch (reason) {
        return {
          ...group,
          preview: null,
          error: scriptMessage(reason, PLAN_FAILED),
          base: '',
          report: null,
        };
      }
    });
  }

  /** Switches every row that can, then reads the git state of the touched projects again. */
  async apply(
    workspaceId: string,
    rows: readonly BranchGroup[],
    branch: string,
  ): Promise<BranchGroup[]> {
    const reported = await runPool(rows, POOL_LIMIT, async (row): Promise<BranchGroup> => {
      return { ...row, report: await this.switchRow(row, branch) };
    });
    const changes = reported.flatMap((row) =>
      !row.report || row.report.kind === 'skipped'
        ? []
        : row.projects.map((project) => ({
            projectId: project.id,
            branch: reportBranch(row.report!),
          })),
    );
    await this.workspaces.refreshProjectsGit(workspaceId, changes);
    return reported;
  }

  private async switchRow(row: BranchGroup, branch: string): Promise<SwitchReport> {
    if (!canSwitch(row)) {
      const plan = row.preview?.plan;
      if (plan?.kind === 'blocked') return { kind: 'skipped', reason: plan.reason };
      return { kind: 'failed', message: row.error ?? 'Choose a base branch' };
    }
    const base = (row.base ?? '').trim();
    try {
      return await this.git.switchBranch(row.projects[0].path, branch, base === '' ? null : base);
    } catch (reason) {
      return { kind: 'failed', message: scriptMessage(reason, SWITCH_FAILED) };
    }
  }
}
