// The pure rules of the branch switch: grouping by repository, bases,
// selection, and the texts of plans and reports.
import { Project } from '../workspaces/workspace.model';
import { BlockReason, BranchList, BranchPlan, SwitchPlan, SwitchReport } from './git.adapter';

/** One row of the dialog: a repository, or a project in no known repository. */
export interface BranchGroup {
  key: string;
  root: string | null;
  projects: Project[];
  local: string[];
  remote: string[];
  current: string | null;
  preview?: SwitchPlan | null;
  error?: string | null;
  base?: string;
  report?: SwitchReport | null;
}

export type Tone = 'ready' | 'warn' | 'muted';

export const EMPTY_LISTING: BranchList = { local: [], remote: [], current: null, root: null };

/** How many repositories are asked at once. */
export const POOL_LIMIT = 6;

/**
 * Runs the task over the items with at most `limit` in flight; results keep
 * the items' order.
 */
export async function runPool<T, R>(
  items: readonly T[],
  limit: number,
  task: (item: T) => Promise<R>,
): Promise<R[]> {
  const results = new Array<R>(items.length);
  let cursor = 0;
  const worker = async (): Promise<void> => {
    while (cursor < items.length) {
      const index = cursor++;
      results[index] = await task(items[index]);
    }
  };
  const workers = Math.min(Math.max(limit, 1), items.length);
  await Promise.all(Array.from({ length: workers }, worker));
  return results;
}

export function sortedUnique(names: Iterable<string>): string[] {
  return [...new Set(names)].sort((a, b) => a.localeCompare(b));
}

/**
 * Projects grouped by the repository their listing names, in workspace order.
 * A project without a listing, or whose listing has no root, is a row of its own.
 */
export function groupByRepository(
  projects: readonly Project[],
  listingOf: (project: Project) => BranchList | undefined,
): BranchGroup[] {
  const groups: BranchGroup[] = [];
  const byRoot = new Map<string, BranchGroup>();
  for (const project of projects) {
    const known = listingOf(project);
    const listing: BranchList = known
      ? { ...known, current: known.current ?? project.git_branch ?? null }
      : { ...EMPTY_LISTING, current: project.git_branch ?? null };
    const joined = listing.root !== null ? byRoot.get(listing.root) : undefined;
    if (joined) {
      joined.projects.push(project);
      joined.local = sortedUnique([...joined.local, ...listing.local]);
      joined.remote = sortedUnique([...joined.remote, ...listing.remote]);
      continue;
    }
    const group: BranchGroup = {
      key: listing.root ?? project.path,
      root: listing.root,
      projects: [project],
      local: sortedUnique(listing.local),
      remote: sortedUnique(listing.remote),
      current: listing.current,
    };
    groups.push(group);
    if (listing.root !== null) byRoot.set(listing.root, group);
  }
  return groups;
}

export function defaultBase(names: readonly string[]): string {
  if (names.includes('develop')) return 'develop';
  if (names.includes('main')) return 'main';
  return names[0] ?? '';
}

/** Names every list has; when they share none, every name of every list. */
export function sharedBaseCandidates(lists: readonly (readonly string[])[]): string[] {
  if (lists.length === 0) return [];
  const common = lists[0].filter((name) => lists.every((list) => list.includes(name)));
  return common.length > 0 ? sortedUnique(common) : sortedUnique(lists.flat());
}

export function canSwitch(row: BranchGroup): boolean {
  const plan = row.preview?.plan;
  if (!plan || plan.kind === 'blocked') return false;
  if (plan.kind === 'needs_base') return (row.base ?? '').trim() !== '';
  return true;
}

export function isNeedsBase(row: BranchGroup): boolean {
  return row.preview?.plan.kind === 'needs_base';
}

const BLOCK_REASON_TEXTS: Record<BlockReason, string> = {
  no_repository: 'no repository',
  uncommitted_changes: 'uncommitted changes',
  merge_in_progress: 'merge in progress',
  rebase_in_progress: 'rebase in progress',
  cherry_pick_in_progress: 'cherry-pick in progress',
  other_operation: 'another git operation is in progress',
  invalid_name: 'invalid branch name',
};

export function blockReasonText(reason: BlockReason): string {
  return BLOCK_REASON_TEXTS[reason] ?? reason;
}

export function planText(plan: BranchPlan, base: string): string {
  switch (plan.kind) {
    case 'already_on':
      if (plan.diverged) return 'Already on this branch, diverged from upstream';
      return plan.fast_forward ? 'Will fast-forward' : 'Up to date';
    case 'checkout_local':
      if (plan.diverged) return 'Ready, diverged so it will not update';
      return plan.fast_forward ? 'Ready, will fast-forward' : 'Ready';
    case 'track_remote':
      return 'Will track origin';
    case 'needs_base':
      return base.trim() !== '' ? `Will create from ${base}` : 'Will create from…';
    case 'blocked':
      return `Skipped: ${blockReasonText(plan.reason)}`;
  }
}

export function planTone(plan: BranchPlan): Tone {
  switch (plan.kind) {
    case 'already_on':
    case 'checkout_local':
      return plan.diverged ? 'warn' : 'ready';
    case 'track_remote':
      return 'ready';
    case 'needs_base':
      return 'warn';
    case 'blocked':
      return 'muted';
  }
}

export function reportText(report: SwitchReport): string {
  switch (report.kind) {
    case 'updated':
      if (report.checked_out && report.fast_forwarded) return 'Switched and fast-forwarded';
      return report.fast_forwarded ? 'Fast-forwarded' : 'Switched';
    case 'up_to_date':
      return 'Up to date';
    case 'diverged':
      return report.checked_out ? 'Switched, left diverged' : 'Diverged from upstream';
    case 'created':
      return report.tracked ? 'Created, tracking origin' : 'Created from base';
    case 'skipped':
      return `Skipped: ${blockReasonText(report.reason)}`;
    case 'failed':
      return report.message;
  }
}

export function reportTone(report: SwitchReport): Tone {
  switch (report.kind) {
    case 'updated':
    case 'up_to_date':
    case 'created':
      return 'ready';
    case 'diverged':
      return 'warn';
    case 'skipped':
    case 'failed':
      return 'muted';
  }
}

/** The branch a switch left checked out, or null when it did not switch. */
export function reportBranch(report: SwitchReport): string | null {
  return report.kind === 'skipped' || report.kind === 'failed' ? null : report.branch;
}

/** The stored selection: only texts that name current projects; anything unreadable is none. */
export function parseSelection(stored: string | null, projects: readonly Project[]): Set<string> {
  if (!stored) return new Set();
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return new Set();
  }
  if (!Array.isArray(value)) return new Set();
  const ids = new Set(projects.map((p) => p.id));
  return new Set(value.filter((id): id is string => typeof id === 'string' && ids.has(id)));
}

/**
 * Projects of one repository are switched together: selecting one of them
 * selects all. Answers the same set when nothing changed.
 */
export function alignSelection(
  groups: readonly BranchGroup[],
  selected: ReadonlySet<string>,
): ReadonlySet<string> {
  let aligned: Set<string> | null = null;
  for (const group of groups) {
    if (group.root === null || group.projects.length < 2) continue;
    if (!group.projects.some((p) => selected.has(p.id))) continue;
    for (const p of group.projects) {
      if (selected.has(p.id)) continue;
      aligned ??= new Set(selected);
      aligned.add(p.id);
    }
  }
  return aligned ?? selected;
}

export function switchButtonText(rows: readonly BranchGroup[], applying: boolean): string {
  if (applying) return 'Switching…';
  const count = rows.filter(canSwitch).reduce((sum, row) => sum + row.projects.length, 0);
  return `Switch ${count} ${count === 1 ? 'project' : 'projects'}`;
}

/** The branch a row shows before a preview. */
export function groupBranch(group: BranchGroup): string {
  return group.current ?? group.projects.find((p) => p.git_branch)?.git_branch ?? '-';
}
