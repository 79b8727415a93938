import { ErrorHandler } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { project } from '../../testing/projects';
import { ScriptedHostBridge } from '../../testing/scripted-host-bridge';
import { STORE_KEY, STORE_PATH } from '../workspaces/workspace-store.service';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Workspace } from '../workspaces/workspace.model';
import { BranchGroup, groupByRepository } from './branch-rules';
import { BranchService } from './branch.service';
import { BranchPlan, SwitchReport } from './git.adapter';

const clean = { dirty: false, ahead: 0, behind: 0 };

function workspace(projects = [project({ id: 'a' }), project({ id: 'b' })]): Workspace {
  return {
    id: 'ws',
    name: 'WS',
    rootPath: '/w',
    projects,
    createdAt: '2025-01-01T00:00:00.000Z',
    icon: { kind: 'lucide', name: 'box' },
  };
}

async function setup(bridge: ScriptedHostBridge, list: Workspace[] = [workspace()]) {
  bridge.files.set(STORE_PATH, { [STORE_KEY]: list });
  if (!bridge['handlers'].has('read_project_git'))
    bridge.on('read_project_git', () => Promise.reject('no repository'));
  TestBed.configureTestingModule({
    providers: [
      { provide: HostBridge, useValue: bridge },
      { provide: DESKTOP_HOST, useValue: true },
      { provide: ErrorHandler, useValue: { handleError: () => undefined } },
    ],
  });
  const workspaces = TestBed.inject(WorkspaceService);
  await workspaces.loadInitialWorkspaces();
  return { service: TestBed.inject(BranchService), workspaces };
}

function planned(plan: BranchPlan | null, fields: Partial<BranchGroup> = {}): BranchGroup {
  const [group] = groupByRepository([project({ id: 'a' })], () => undefined);
  return {
    ...group,
    preview: plan && { plan, fetch_error: null, current_branch: 'main', repo_root: '/w/a' },
    error: null,
    base: '',
    report: null,
    ...fields,
  };
}

describe('BranchService', () => {
  it('describe gives a failing listing the empty one', async () => {
    const bridge = new ScriptedHostBridge({
      list_git_branches: (args) =>
        args['path'] === '/w/a'
          ? { local: ['main'], remote: ['main'], current: 'main', root: '/w' }
          : Promise.reject('task failed'),
    });
    const { service } = await setup(bridge);
    const known = await service.describe(workspace().projects);
    expect(known.get('a')).toEqual({
      local: ['main'],
      remote: ['main'],
      current: 'main',
      root: '/w',
    });
    expect(known.get('b')).toEqual({ local: [], remote: [], current: null, root: null });
  });

  it('preview plans with a fetch, picks a default base and shows a fixed text for a rejection', async () => {
    const bridge = new ScriptedHostBridge({
      plan_branch_switch: (args) => {
        if (args['path'] === '/w/b') return Promise.reject('fatal: something');
        if (args['path'] === '/w/c') return Promise.reject(new Error('Bad reply'));
        return {
          plan: { kind: 'needs_base' },
          fetch_error: 'no origin',
          current_branch: 'main',
          repo_root: '/w/a',
        };
      },
    });
    const { service } = await setup(bridge);
    const groups = groupByRepository(
      [project({ id: 'a' }), project({ id: 'b' }), project({ id: 'c' })],
      () => undefined,
    );
    groups[0].remote = ['main', 'release'];
    const rows = await service.preview(groups, 'feature/x');
    expect(bridge.callsOf('plan_branch_switch')[0]).toEqual({
      path: '/w/a',
      branch: 'feature/x',
      fetch: true,
    });
    expect(rows.map((r) => [r.base, r.error, r.preview?.plan.kind ?? null])).toEqual([
      ['main', null, 'needs_base'],
      ['', 'Could not read this repository', null],
      ['', 'Bad reply', null],
    ]);
  });

  it('apply switches what can switch, reports the rest without a call and reads git again', async () => {
    const reports: Record<string, SwitchReport | string> = {
      '/w/a': { kind: 'created', branch: 'feat', tracked: false },
      '/w/b': 'git checkout feat failed',
    };
    const bridge = new ScriptedHostBridge({
      switch_branch: (args) => {
        const reply = reports[String(args['path'])];
        return typeof reply === 'string' ? Promise.reject(reply) : reply;
      },
      read_project_git: (args) =>
        args['path'] === '/w/b'
          ? { branch: 'main', status: { dirty: true, ahead: 0, behind: 3 } }
          : Promise.reject('no repository'),
    });
    const projects = ['a', 'b', 'c', 'd', 'e'].map((id) =>
      project({ id, git_branch: 'old', git: { dirty: true, ahead: 1, behind: 0 } }),
    );
    const { service, workspaces } = await setup(bridge, [workspace(projects)]);
    const row = (id: string, plan: BranchPlan | null, fields: Partial<BranchGroup> = {}) =>
      planned(plan, { key: id, projects: [projects.find((p) => p.id === id)!], ...fields });
    const rows = await service.apply(
      'ws',
      [
        row('a', { kind: 'needs_base' }, { base: 'develop' }),
        row('b', { kind: 'track_remote' }),
        row('c', { kind: 'blocked', reason: 'uncommitted_changes' }),
        row('d', { kind: 'needs_base' }),
        row('e', null, { error: 'Could not read this repository' }),
      ],
      'feat',
    );
    expect(bridge.callsOf('switch_branch')).toEqual([
      { path: '/w/a', branch: 'feat', base: 'develop' },
      { path: '/w/b', branch: 'feat', base: null },
    ]);
    expect(rows.map((r) => r.report)).toEqual([
      { kind: 'created', branch: 'feat', tracked: false },
      { kind: 'failed', message: 'Could not switch branch' },
      { kind: 'skipped', reason: 'uncommitted_changes' },
      { kind: 'failed', message: 'Choose a base branch' },
      { kind: 'failed', message: 'Could not read this repository' },
    ]);
    // Once at load; again after the switch except for the skipped row.
    const reads = (path: string) =>
      bridge.callsOf('read_project_git').filter((a) => a['path'] === path).length;
    expect(['/w/a', '/w/b', '/w/c', '/w/d', '/w/e'].map(reads)).toEqual([2, 2, 1, 2, 2]);
    const shown = workspaces.workspaces()[0].projects.map((p) => [p.id, p.git_branch, p.git]);
    expect(shown).toEqual([
      ['a', 'feat', clean],
      ['b', 'main', { dirty: true, ahead: 0, behind: 3 }],
      ['c', 'old', { dirty: true, ahead: 1, behind: 0 }],
      ['d', 'old', { dirty: true, ahead: 1, behind: 0 }],
      ['e', 'old', { dirty: true, ahead: 1, behind: 0 }],
    ]);
    const stored = bridge.files.get(STORE_PATH)?.[STORE_KEY] as Workspace[];
    expect(stored[0].projects[0].git_branch).toBe('feat');
  });
});
