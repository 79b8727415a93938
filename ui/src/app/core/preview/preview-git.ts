// Branch listing, planning and switching over sample repositories held in
// memory, so the branch switch can be clicked through in a plain browser.
import type { BranchList, BranchPlan, SwitchPlan, SwitchReport } from '../../branches/git.adapter';
import { SAMPLE_ROOT, sampleLabsProjects, sampleQueltoProjects } from './samples';

interface SampleRepository {
  root: string;
  current: string;
  local: string[];
  remote: string[];
  dirty: boolean;
  ahead: number;
  behind: number;
}

type Args = Record<string, unknown>;

const REMOTE = ['develop', 'experiment', 'feature/tables', 'main', 'release'];
/** Projects that share one repository, by folder name. */
const SHARED_ROOTS: Record<string, string> = {
  notifier: `${SAMPLE_ROOT}/platform`,
  worker: `${SAMPLE_ROOT}/platform`,
};

function folderName(path: string): string {
  return (
    path
      .split('/')
      .filter((piece) => piece !== '')
      .pop() ?? ''
  );
}

function sorted(names: Iterable<string>): string[] {
  return [...new Set(names)].sort();
}

function invalidName(branch: string): boolean {
  return branch === '' || branch.startsWith('-') || branch.includes('..') || /\s/.test(branch);
}

export class PreviewGit {
  /** Keyed by folder name; projects sharing a root hold equal copies kept in step. */
  private readonly repositories = new Map<string, SampleRepository>();

  constructor() {
    for (const project of [...sampleQueltoProjects(), ...sampleLabsProjects()]) {
      const current = project.git_branch ?? 'main';
      const gateway = project.id === 'gateway';
      this.repositories.set(project.id, {
        root: SHARED_ROOTS[project.id] ?? project.path,
        current,
        local: gateway ? ['main'] : sorted([current, 'main', 'develop']),
        remote: gateway ? ['develop', 'main'] : [...REMOTE],
        dirty: project.git?.dirty ?? false,
        ahead: project.git?.ahead ?? 0,
        behind: project.git?.behind ?? 0,
      });
    }
  }

  handlers(): [string, (args: Args) => unknown][] {
    return [
      ['list_git_branches', (args) => this.list(String(args['path']))],
      ['plan_branch_switch', (args) => this.plan(String(args['path']), String(args['branch']))],
      [
        'switch_branch',
        (args) =>
          this.switchBranch(
            String(args['path']),
            String(args['branch']),
            (args['base'] as string | null) ?? null,
          ),
      ],
    ];
  }

  private repository(path: string): SampleRepository {
    const name = folderName(path);
    let repository = this.repositories.get(name);
    if (!repository) {
      repository = {
        root: path,
        current: 'main',
        local: ['main'],
        remote: ['main'],
        dirty: false,
        ahead: 0,
        behind: 0,
      };
      this.repositories.set(name, repository);
    }
    return repository;
  }

  private list(path: string): BranchList {
    const repo = this.repository(path);
    return {
      local: [...repo.local],
      remote: [...repo.remote],
      current: repo.current,
      root: repo.root,
    };
  }

  private planFor(repo: SampleRepository, branch: string): BranchPlan {
    if (invalidName(branch)) return { kind: 'blocked', reason: 'invalid_name' };
    if (repo.dirty) return { kind: 'blocked', reason: 'uncommitted_changes' };
    if (repo.current === branch) {
      return {
        kind: 'already_on',
        fast_forward: repo.behind > 0 && repo.ahead === 0,
        diverged: repo.behind > 0 && repo.ahead > 0,
      };
    }
    if (repo.local.includes(branch))
      return { kind: 'checkout_local', fast_forward: false, diverged: false };
    if (repo.remote.includes(branch)) return { kind: 'track_remote' };
    return { kind: 'needs_base' };
  }

  private plan(path: string, branch: string): SwitchPlan {
    const repo = this.repository(path);
    return {
      plan: this.planFor(repo, branch),
      fetch_error: null,
      current_branch: repo.current,
      repo_root: repo.root,
    };
  }

  private switchBranch(path: string, branch: string, base: string | null): SwitchReport {
    const repo = this.repository(path);
    const plan = this.planFor(repo, branch);
    switch (plan.kind) {
      case 'blocked':
        return { kind: 'skipped', reason: plan.reason };
      case 'already_on':
        if (plan.diverged) return { kind: 'diverged', branch, checked_out: false };
        if (plan.fast_forward) {
          this.checkOut(repo, branch);
          return { kind: 'updated', branch, checked_out: false, fast_forwarded: true };
        }
        return { kind: 'up_to_date', branch };
      case 'checkout_local':
        this.checkOut(repo, branch);
        return plan.diverged
          ? { kind: 'diverged', branch, checked_out: true }
          : { kind: 'updated', branch, checked_out: true, fast_forwarded: plan.fast_forward };
      case 'track_remote':
        this.checkOut(repo, branch);
        return { kind: 'created', branch, tracked: true };
      case 'needs_base':
        if (base === null || base.trim() === '')
          return { kind: 'failed', message: 'Choose a base branch' };
        if (!repo.remote.includes(base))
          return { kind: 'failed', message: `origin/${base} does not exist` };
        this.checkOut(repo, branch);
        return { kind: 'created', branch, tracked: false };
    }
  }

  /** Every sample repository of the same root follows, clean. */
  private checkOut(repo: SampleRepository, branch: string): void {
    const root = repo.root;
    for (const [name, other] of this.repositories) {
      if (other.root !== root) continue;
      this.repositories.set(name, {
        ...other,
        current: branch,
        local: sorted([...other.local, branch]),
        dirty: false,
        ahead: 0,
        behind: 0,
      });
    }
  }
}
