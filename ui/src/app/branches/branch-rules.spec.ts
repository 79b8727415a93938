import { project } from '../../testing/projects';
import {
  BranchGroup,
  alignSelection,
  canSwitch,
  defaultBase,
  groupByRepository,
  parseSelection,
  planText,
  planTone,
  reportBranch,
  reportText,
  reportTone,
  runPool,
  sharedBaseCandidates,
  switchButtonText,
} from './branch-rules';
import { BranchList, BranchPlan, SwitchReport } from './git.adapter';

const listing = (
  root: string | null,
  local: string[],
  remote: string[],
  current: string | null = null,
): BranchList => ({
  local,
  remote,
  current,
  root,
});

function row(plan: BranchPlan | null, fields: Partial<BranchGroup> = {}): BranchGroup {
  return {
    key: 'k',
    root: '/r',
    projects: [project({ id: 'a' })],
    local: [],
    remote: [],
    current: null,
    preview: plan && { plan, fetch_error: null, current_branch: null, repo_root: null },
    error: null,
    base: '',
    report: null,
    ...fields,
  };
}

describe('groupByRepository', () => {
  const a = project({ id: 'a', git_branch: 'main' });
  const b = project({ id: 'b', git_branch: 'dev' });
  const c = project({ id: 'c', git_branch: null });

  it('makes every project a row of its own before the listing', () => {
    const groups = groupByRepository([a, b, c], () => undefined);
    expect(groups.map((g) => [g.key, g.root, g.current, g.projects.length])).toEqual([
      ['/w/a', null, 'main', 1],
      ['/w/b', null, 'dev', 1],
      ['/w/c', null, null, 1],
    ]);
  });

  it('joins projects of one root, merging names and keeping the first current', () => {
    const listings: Record<string, BranchList> = {
      a: listing('/repo', ['main', 'b-x'], ['main'], 'main'),
      b: listing(null, ['x'], []),
      c: listing('/repo', ['a-y', 'main'], ['release', 'main'], 'other'),
    };
    const groups = groupByRepository([a, b, c], (p) => listings[p.id]);
    expect(groups).toHaveLength(2);
    expect(groups[0]).toMatchObject({
      key: '/repo',
      root: '/repo',
      local: ['a-y', 'b-x', 'main'],
      remote: ['main', 'release'],
      current: 'main',
    });
    expect(groups[0].projects.map((p) => p.id)).toEqual(['a', 'c']);
    // No root: keyed by the project's own path, current falls back to its branch.
    expect(groups[1]).toMatchObject({ key: '/w/b', root: null, current: 'dev' });
  });
});

describe('bases', () => {
  it.each([
    [['main', 'develop', 'x'], 'develop'],
    [['release', 'main'], 'main'],
    [['release', 'x'], 'release'],
    [[], ''],
  ])('defaultBase %j is %j', (names, base) => {
    expect(defaultBase(names)).toBe(base);
  });

  it.each([
    [[], []],
    [
      [
        ['main', 'develop', 'x'],
        ['x', 'develop'],
      ],
      ['develop', 'x'],
    ],
    [
      [['a', 'b'], ['c']],
      ['a', 'b', 'c'],
    ],
    [[['b', 'a', 'b']], ['a', 'b']],
  ])('sharedBaseCandidates %j', (lists, names) => {
    expect(sharedBaseCandidates(lists)).toEqual(names);
  });
});

describe('canSwitch and the switch button', () => {
  it.each<[string, BranchGroup, boolean]>([
    ['no plan', row(null), false],
    ['blocked', row({ kind: 'blocked', reason: 'uncommitted_changes' }), false],
    ['needs_base without base', row({ kind: 'needs_base' }, { base: '  ' }), false],
    ['needs_base with base', row({ kind: 'needs_base' }, { base: 'main' }), true],
    ['track_remote', row({ kind: 'track_remote' }), true],
    ['already_on', row({ kind: 'already_on', fast_forward: false, diverged: true }), true],
  ])('%s', (_, group, expected) => {
    expect(canSwitch(group)).toBe(expected);
  });

  it('counts the projects of rows that can switch', () => {
    const two = [project({ id: 'a' }), project({ id: 'b' })];
    const rows = [
      row({ kind: 'track_remote' }, { projects: two }),
      row({ kind: 'blocked', reason: 'uncommitted_changes' }),
      row({ kind: 'track_remote' }),
    ];
    expect(switchButtonText(rows, false)).toBe('Switch 3 projects');
    expect(switchButtonText(rows.slice(2), false)).toBe('Switch 1 project');
    expect(switchButtonText([], false)).toBe('Switch 0 projects');
    expect(switchButtonText(rows, true)).toBe('Switching…');
  });
});

describe('texts', () => {
  it.each<[BranchPlan, string, string, string]>([
    [
      { kind: 'already_on', fast_forward: false, diverged: true },
      '',
      'Already on this branch, diverged from upstream',
      'warn',
    ],
    [{ kind: 'already_on', fast_forward: true, diverged: false }, '', 'Will fast-forward', 'ready'],
    [{ kind: 'already_on', fast_forward: false, diverged: false }, '', 'Up to date', 'ready'],
    [
      { kind: 'checkout_local', fast_forward: false, diverged: true },
      '',
      'Ready, diverged so it will not update',
      'warn',
    ],
    [
      { kind: 'checkout_local', fast_forward: true, diverged: false },
      '',
      'Ready, will fast-forward',
      'ready',
    ],
    [{ kind: 'checkout_local', fast_forward: false, diverged: false }, '', 'Ready', 'ready'],
    [{ kind: 'track_remote' }, '', 'Will track origin', 'ready'],
    [{ kind: 'needs_base' }, 'develop', 'Will create from develop', 'warn'],
    [{ kind: 'needs_base' }, '', 'Will create from…', 'warn'],
    [
      { kind: 'blocked', reason: 'cherry_pick_in_progress' },
      '',
      'Skipped: cherry-pick in progress',
      'muted',
    ],
    [
      { kind: 'blocked', reason: 'other_operation' },
      '',
      'Skipped: another git operation is in progress',
      'muted',
    ],
  ])('plan %j with base %j', (plan, base, text, tone) => {
    expect(planText(plan, base)).toBe(text);
    expect(planTone(plan)).toBe(tone);
  });

  it.each<[SwitchReport, string, string, string | null]>([
    [
      { kind: 'updated', branch: 'b', checked_out: true, fast_forwarded: true },
      'Switched and fast-forwarded',
      'ready',
      'b',
    ],
    [
      { kind: 'updated', branch: 'b', checked_out: false, fast_forwarded: true },
      'Fast-forwarded',
      'ready',
      'b',
    ],
    [
      { kind: 'updated', branch: 'b', checked_out: true, fast_forwarded: false },
      'Switched',
      'ready',
      'b',
    ],
    [{ kind: 'up_to_date', branch: 'b' }, 'Up to date', 'ready', 'b'],
    [{ kind: 'diverged', branch: 'b', checked_out: true }, 'Switched, left diverged', 'warn', 'b'],
    [{ kind: 'diverged', branch: 'b', checked_out: false }, 'Diverged from upstream', 'warn', 'b'],
    [{ kind: 'created', branch: 'b', tracked: true }, 'Created, tracking origin', 'ready', 'b'],
    [{ kind: 'created', branch: 'b', tracked: false }, 'Created from base', 'ready', 'b'],
    [{ kind: 'skipped', reason: 'invalid_name' }, 'Skipped: invalid branch name', 'muted', null],
    [{ kind: 'failed', message: 'git checkout b failed' }, 'git checkout b failed', 'muted', null],
  ])('report %j', (report, text, tone, branch) => {
    expect(reportText(report)).toBe(text);
    expect(reportTone(report)).toBe(tone);
    expect(reportBranch(report)).toBe(branch);
  });
});

describe('selection', () => {
  const projects = [project({ id: 'a' }), project({ id: 'b' }), project({ id: 'c' })];

  it.each<[string | null, string[]]>([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['"a"', []],
    ['["a", 3, null, "gone", "c"]', ['a', 'c']],
    ['[]', []],
  ])('stored %j gives %j', (stored, ids) => {
    expect([...parseSelection(stored, projects)]).toEqual(ids);
  });

  it('selects every project of a shared repository once one is selected', () => {
    const groups = groupByRepository(projects, (p) =>
      p.id === 'c' ? listing('/c', [], []) : listing('/shared', [], []),
    );
    const selected = new Set(['b']);
    expect([...alignSelection(groups, selected)].sort()).toEqual(['a', 'b']);
    const unchanged = new Set(['c']);
    expect(alignSelection(groups, unchanged)).toBe(unchanged);
    // Before the listing every project is a row of its own: nothing to align.
    const alone = new Set(['a']);
    expect(
      alignSelection(
        groupByRepository(projects, () => undefined),
        alone,
      ),
    ).toBe(alone);
  });
});

describe('runPool', () => {
  it('keeps at most the limit in flight and answers in item order', async () => {
    let inFlight = 0;
    let most = 0;
    const release: (() => void)[] = [];
    const started: number[] = [];
    const pending = runPool([1, 2, 3, 4, 5, 6, 7], 6, async (n) => {
      started.push(n);
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise<void>((resolve) => release.push(resolve));
      inFlight--;
      return n * 10;
    });
    await Promise.resolve();
    expect(started).toEqual([1, 2, 3, 4, 5, 6]);
    release[3]();
    await new Promise((resolve) => setTimeout(resolve));
    expect(started).toEqual([1, 2, 3, 4, 5, 6, 7]);
    release.forEach((r) => r());
    await new Promise((resolve) => setTimeout(resolve));
    release.forEach((r) => r());
    expect(await pending).toEqual([10, 20, 30, 40, 50, 60, 70]);
    expect(most).toBe(6);
  });

  it('answers an empty list at once and treats a limit below 1 as 1', async () => {
    expect(await runPool([], 6, async () => 1)).toEqual([]);
    expect(await runPool([1, 2], 0, async (n) => n)).toEqual([1, 2]);
  });
});
