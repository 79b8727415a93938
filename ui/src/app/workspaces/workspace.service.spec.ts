import { ErrorHandler } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { NoticeService } from '../core/notices/notice.service';
import { project } from '../../testing/projects';
import { ScriptedHostBridge, deferred } from '../../testing/scripted-host-bridge';
import { STORE_KEY, STORE_PATH, WorkspaceStoreService } from './workspace-store.service';
import { WorkspaceService } from './workspace.service';
import { ScanResult, Workspace } from './workspace.model';

function workspace(id: string, fields: Partial<Workspace> = {}): Workspace {
  return {
    id,
    name: id.toUpperCase(),
    rootPath: `/w/${id}`,
    projects: [],
    createdAt: '2025-01-01T00:00:00.000Z',
    icon: { kind: 'lucide', name: 'box' },
    ...fields,
  };
}

function scan(...ids: string[]): ScanResult {
  return { projects: ids.map((id) => project({ id })), skipped: [], root_is_project: false };
}

interface Setup {
  service: WorkspaceService;
  bridge: ScriptedHostBridge;
  errors: unknown[];
  notices: NoticeService;
}

function setup(bridge: ScriptedHostBridge, desktop = true): Setup {
  const errors: unknown[] = [];
  TestBed.configureTestingModule({
    providers: [
      { provide: HostBridge, useValue: bridge },
      { provide: DESKTOP_HOST, useValue: desktop },
      { provide: ErrorHandler, useValue: { handleError: (e: unknown) => errors.push(e) } },
    ],
  });
  return { service: TestBed.inject(WorkspaceService), bridge, errors, notices: TestBed.inject(NoticeService) };
}

/** A bridge whose store file already holds the list. */
function storedBridge(list: unknown, script = {}): ScriptedHostBridge {
  const bridge = new ScriptedHostBridge({
    read_project_git: () => Promise.reject('not a repository'),
    ...script,
  });
  bridge.files.set(STORE_PATH, { [STORE_KEY]: list });
  return bridge;
}

function saved(bridge: ScriptedHostBridge): Workspace[] {
  return bridge.files.get(STORE_PATH)?.[STORE_KEY] as Workspace[];
}

describe('WorkspaceService loading in desktop mode', () => {
  it('checks icons, refreshes git of the active workspace first and selects the first workspace', async () => {
    const gitReplies = new Map<string, ReturnType<typeof deferred<unknown>>>();
    const bridge = storedBridge(
      [
        workspace('a', {
          icon: { kind: 'lucide', name: 'Bad Name' } as never,
          projects: [project({ id: 'x', path: '/x' }), project({ id: 'y', path: '/y' })],
        }),
        workspace('b', { icon: { kind: 'image', dataUrl: 'http://nope' } as never, projects: [project({ id: 'z', path: '/z' })] }),
      ],
      {
        read_project_git: (args: Record<string, unknown>) => {
          const reply = deferred<unknown>();
          gitReplies.set(String(args['path']), reply);
          return reply.promise;
        },
      },
    );
    const { service } = setup(bridge);
    const loading = service.loadInitialWorkspaces();
    await vi.waitFor(() => expect(gitReplies.size).toBe(2));
    // The list shows before the repositories answer, and only the active workspace is read first.
    expect([...gitReplies.keys()]).toEqual(['/x', '/y']);
    expect(service.workspaces().map((w) => w.id)).toEqual(['a', 'b']);
    expect(service.activeWorkspace()?.id).toBe('a');
    expect(bridge.callsOf('plugin:store|save')).toEqual([]);
    await service.updateWorkspace('b', { name: 'Edited meanwhile', icon: service.workspaces()[1].icon });
    gitReplies.get('/x')!.resolve({ branch: 'dev', status: { dirty: true, ahead: 1, behind: 0 } });
    gitReplies.get('/y')!.resolve({ branch: null, status: { dirty: false, ahead: 0, behind: 0 } });
    // The active rows show their state while the other workspace is still being read.
    await vi.waitFor(() => expect(gitReplies.has('/z')).toBe(true));
    expect(service.activeWorkspace()?.projects[0]).toMatchObject({ git_branch: 'dev', git: { dirty: true } });
    gitReplies.get('/z')!.reject('broken');
    await loading;

    const [a, b] = service.workspaces();
    expect(a.icon).toEqual({ kind: 'lucide', name: 'folder-kanban' });
    expect(b.icon).toEqual({ kind: 'lucide', name: 'folder-kanban' });
    expect(a.projects[0]).toMatchObject({ git_branch: 'dev', git: { dirty: true, ahead: 1, behind: 0 } });
    expect('git_branch' in a.projects[1]).toBe(false);
    expect(b.projects[0].git_branch).toBe('main');
    expect(b.name).toBe('Edited meanwhile');
    expect(service.activeWorkspace()).toBe(a);
  });

  it('reads a workspace selected during the refresh before the others still waiting', async () => {
    const gitReplies = new Map<string, ReturnType<typeof deferred<unknown>>>();
    const bridge = storedBridge(
      ['a', 'b', 'c'].map((id) => workspace(id, { projects: [project({ id: 'p', path: `/${id}` })] })),
      {
        read_project_git: (args: Record<string, unknown>) => {
          const reply = deferred<unknown>();
          gitReplies.set(String(args['path']), reply);
          return reply.promise;
        },
      },
    );
    const { service } = setup(bridge);
    const loading = service.loadInitialWorkspaces();
    await vi.waitFor(() => expect(gitReplies.size).toBe(1));
    service.selectWorkspace(service.workspaces()[2]);
    gitReplies.get('/a')!.reject('no repository');
    await vi.waitFor(() => expect(gitReplies.size).toBe(2));
    expect([...gitReplies.keys()]).toEqual(['/a', '/c']);
    gitReplies.get('/c')!.reject('no repository');
    await vi.waitFor(() => expect(gitReplies.size).toBe(3));
    gitReplies.get('/b')!.reject('no repository');
    await loading;
    expect(bridge.callsOf('read_project_git').map((a) => a['path'])).toEqual(['/a', '/c', '/b']);
  });

  it('reads the rows of a selected workspace again, for branches changed outside the app, without saving', async () => {
    const onDisk = new Map<string, { branch: string | null; status: object }>([
      ['/x', { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } }],
      ['/y', { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } }],
      ['/z', { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } }],
    ]);
    const bridge = storedBridge(
      [
        workspace('a', { projects: [project({ id: 'x', path: '/x' })] }),
        workspace('b', { projects: [project({ id: 'y', path: '/y' }), project({ id: 'z', path: '/z' })] }),
      ],
      { read_project_git: (args: Record<string, unknown>) => onDisk.get(String(args['path'])) },
    );
    const { service } = setup(bridge);
    await service.loadInitialWorkspaces();
    const a = service.workspaces()[0];
    // Checked out in a terminal, and detached by another tool.
    onDisk.set('/y', { branch: 'feature', status: { dirty: true, ahead: 0, behind: 0 } });
    onDisk.set('/z', { branch: null, status: { dirty: false, ahead: 0, behind: 0 } });
    onDisk.set('/x', { branch: 'other', status: { dirty: false, ahead: 0, behind: 0 } });
    bridge.calls.length = 0;
    service.selectWorkspace(service.workspaces()[1]);
    await vi.waitFor(() => expect(service.activeWorkspace()?.projects[0].git_branch).toBe('feature'));
    expect(service.activeWorkspace()?.projects[0].git).toEqual({ dirty: true, ahead: 0, behind: 0 });
    expect('git_branch' in service.activeWorkspace()!.projects[1]).toBe(false);
    expect(bridge.callsOf('read_project_git').map((c) => c['path'])).toEqual(['/y', '/z']);
    // The other workspace waits for its own selection; nothing is saved.
    expect(service.workspaces()[0]).toBe(a);
    expect(bridge.callsOf('plugin:store|save')).toEqual([]);

    // Unchanged rows keep their records.
    const b = service.activeWorkspace();
    await service.refreshActiveGit();
    expect(service.activeWorkspace()).toBe(b);
  });

  it('reads the active rows once more when asked again while a read runs', async () => {
    const replies: ReturnType<typeof deferred<unknown>>[] = [];
    const bridge = storedBridge([workspace('a', { projects: [project({ id: 'x', path: '/x' })] })]);
    const { service } = setup(bridge);
    await service.loadInitialWorkspaces();
    bridge.on('read_project_git', () => {
      replies.push(deferred<unknown>());
      return replies.at(-1)!.promise;
    });
    const first = service.refreshActiveGit();
    const asked = [service.refreshActiveGit(), service.refreshActiveGit()];
    expect(replies).toHaveLength(1);
    replies[0].resolve({ branch: 'old', status: { dirty: false, ahead: 0, behind: 0 } });
    await vi.waitFor(() => expect(replies).toHaveLength(2));
    replies[1].resolve({ branch: 'new', status: { dirty: false, ahead: 0, behind: 0 } });
    await Promise.all([first, ...asked]);
    expect(replies).toHaveLength(2);
    expect(service.activeWorkspace()?.projects[0].git_branch).toBe('new');
  });

  it('starts empty when the file has no list', async () => {
    const bridge = new ScriptedHostBridge();
    const { service } = setup(bridge);
    await service.loadInitialWorkspaces();
    expect(service.workspaces()).toEqual([]);
    expect(service.activeWorkspace()).toBeNull();
  });

  it('tells the user when the host kept an unreadable file aside, and saves again', async () => {
    const bridge = new ScriptedHostBridge({
      'plugin:store|load': () => ({ kept_aside: '/data/com.quelto.app/workspaces.bin.unreadable-20250101T000000Z' }),
    });
    bridge.files.set(STORE_PATH, {});
    const { service, notices } = setup(bridge);
    await service.loadInitialWorkspaces();
    expect(notices.notices().map((n) => n.text)).toEqual([
      "Your saved workspaces could not be read. The file was kept as /data/com.quelto.app/workspaces.bin.unreadable-20250101T000000Z, and Quelto starts with an empty list.",
    ]);
    await service.createEmptyWorkspace('New', undefined);
    expect(saved(bridge).map((w) => w.name)).toEqual(['New']);
  });

  it('takes the list read early at start instead of reading it again', async () => {
    const bridge = storedBridge([workspace('a')]);
    const { service } = setup(bridge);
    TestBed.inject(WorkspaceStoreService).readEarly();
    await service.loadInitialWorkspaces();
    expect(service.workspaces().map((w) => w.id)).toEqual(['a']);
    expect(bridge.callsOf('plugin:store|get')).toHaveLength(1);
  });

  it.each([false, true])('never writes over a store file it could not load (read early: %s)', async (early) => {
    const bridge = new ScriptedHostBridge({ 'plugin:store|load': () => Promise.reject('expected value at line 1 column 1') });
    const { service, notices } = setup(bridge);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    if (early) TestBed.inject(WorkspaceStoreService).readEarly();
    await service.loadInitialWorkspaces();
    expect(service.workspaces()).toEqual([]);
    expect(notices.notices()[0].text).toContain('expected value at line 1 column 1');
    await service.createEmptyWorkspace('Kept in memory', undefined);
    expect(service.workspaces().map((w) => w.name)).toEqual(['Kept in memory']);
    expect(bridge.callsOf('plugin:store|set')).toEqual([]);
    expect(bridge.callsOf('plugin:store|save')).toEqual([]);
  });

  it('keeps a list it cannot take in aside in a file of its own before saving over it', async () => {
    const broken = [workspace('a'), { id: 'b', name: 'B', projects: 'not a list' }];
    const bridge = storedBridge(broken);
    const { service, notices } = setup(bridge);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await service.loadInitialWorkspaces();
    expect(service.workspaces()).toEqual([]);
    const aside = [...bridge.files.keys()].find((name) => name.startsWith('workspaces-unreadable-'));
    expect(aside).toMatch(/^workspaces-unreadable-\d{8}T\d{6}Z\.bin$/);
    expect(bridge.files.get(aside!)?.[STORE_KEY]).toEqual(broken);
    expect(bridge.callsOf('plugin:store|save').map((a) => a['path'])).toEqual([aside]);
    expect(notices.notices()[0].text).toContain(aside!);
    await service.createEmptyWorkspace('Fresh', undefined);
    expect(saved(bridge).map((w) => w.name)).toEqual(['Fresh']);
  });

  it('saves nothing when the list cannot even be kept aside', async () => {
    const broken = 'not a list';
    const bridge = storedBridge(broken);
    bridge.on('plugin:store|load', (args) => {
      if (args['path'] !== STORE_PATH) return Promise.reject('disk full');
      return null;
    });
    const { service } = setup(bridge);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await service.loadInitialWorkspaces();
    await service.createEmptyWorkspace('Fresh', undefined);
    expect(bridge.files.get(STORE_PATH)?.[STORE_KEY]).toBe(broken);
  });
});

describe('WorkspaceService imports', () => {
  it('builds a workspace from a picked folder, selects it, saves it and opens the summary', async () => {
    const result = scan('api');
    const bridge = new ScriptedHostBridge({ 'plugin:dialog|open': () => '/home/me/code', scan_folder: () => result });
    const { service } = setup(bridge);
    await service.loadInitialWorkspaces();
    await service.createWorkspaceFromFolder();
    const [created] = service.workspaces();
    expect(created).toMatchObject({ name: 'code', rootPath: '/home/me/code', projects: result.projects });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(created.createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(service.activeWorkspace()).toBe(created);
    expect(service.lastScan()).toEqual({ workspace: 'code', report: result });
    expect(bridge.callsOf('plugin:dialog|open')).toEqual([{ directory: true, multiple: false, title: 'Choose a folder of projects' }]);
    expect(saved(bridge)[0]).not.toHaveProperty('source');
  });

  it('imports a code-workspace file with its source and root', async () => {
    const bridge = new ScriptedHostBridge({
      'plugin:dialog|open': () => '/home/me/team.CODE-WORKSPACE',
      import_code_workspace: () => scan('web'),
    });
    const { service } = setup(bridge);
    await service.createWorkspaceFromCodeWorkspace();
    expect(service.workspaces()[0]).toMatchObject({
      name: 'team',
      rootPath: '/home/me',
      source: { kind: 'code-workspace', path: '/home/me/team.CODE-WORKSPACE' },
    });
    expect(bridge.callsOf('plugin:dialog|open')[0]).toEqual({
      directory: false,
      multiple: false,
      title: 'Choose a VS Code workspace file',
      filters: [{ name: 'VS Code workspace', extensions: ['code-workspace'] }],
    });
  });

  it.each([['a cancelled picker', null], ['a list of paths', ['/a', '/b']]])('does nothing for %s', async (_, reply) => {
    const bridge = new ScriptedHostBridge({ 'plugin:dialog|open': () => reply });
    const { service, errors, notices } = setup(bridge);
    await service.createWorkspaceFromFolder();
    expect(service.workspaces()).toEqual([]);
    expect(bridge.callsOf('scan_folder')).toEqual([]);
    expect(errors).toEqual([]);
    expect(notices.notices()).toEqual([]);
  });

  it('shows the reason of a failed import and records it', async () => {
    const bridge = new ScriptedHostBridge({
      'plugin:dialog|open': () => '/w/huge.code-workspace',
      import_code_workspace: () => Promise.reject('The file is larger than 1000000 bytes'),
    });
    const { service, errors, notices } = setup(bridge);
    await service.createWorkspaceFromCodeWorkspace();
    expect(service.workspaces()).toEqual([]);
    expect(service.lastScan()).toBeNull();
    expect(errors).toEqual(['The file is larger than 1000000 bytes']);
    expect(notices.notices()[0].text).toBe('Could not import /w/huge.code-workspace: The file is larger than 1000000 bytes');
  });
});

describe('WorkspaceService changes', () => {
  async function loaded(list: Workspace[], script = {}): Promise<Setup> {
    const context = setup(storedBridge(list, script));
    await context.service.loadInitialWorkspaces();
    return context;
  }

  it('rescan merges into the workspace as it is when the scan ends', async () => {
    const reply = deferred<ScanResult>();
    const { service, bridge } = await loaded(
      [workspace('a', { projects: [project({ id: 'web', path: '/w/a/web' }), project({ id: 'api', path: '/w/a/api' })] })],
      { scan_folder: () => reply.promise },
    );
    const rescan = service.rescanWorkspace('a');
    await service.updateWorkspace('a', { name: 'Renamed', icon: { kind: 'lucide', name: 'zap' } });
    await service.removeProject('a', 'api');
    reply.resolve({
      projects: [project({ id: 'web', path: '/w/a/web' }), project({ id: 'new', path: '/w/a/new' })],
      skipped: [],
      root_is_project: false,
    });
    expect(await rescan).toBe(1);
    const [a] = service.workspaces();
    expect(a.name).toBe('Renamed');
    expect(a.projects.map((p) => p.id)).toEqual(['web', 'new']);
    expect(bridge.callsOf('scan_folder')).toEqual([{ path: '/w/a' }]);
    expect(saved(bridge)[0].projects.map((p) => p.id)).toEqual(['web', 'new']);
  });

  it('rescan does not bring back a workspace deleted meanwhile', async () => {
    const reply = deferred<ScanResult>();
    const { service } = await loaded([workspace('a'), workspace('b')], { scan_folder: () => reply.promise });
    const rescan = service.rescanWorkspace('a');
    await service.deleteWorkspace('a');
    reply.resolve(scan('x'));
    expect(await rescan).toBe(0);
    expect(service.workspaces().map((w) => w.id)).toEqual(['b']);
  });

  it('rescan of a code-workspace import reads the file again; a workspace without folder fails', async () => {
    const { service, bridge } = await loaded(
      [
        workspace('a', { rootPath: '/w', source: { kind: 'code-workspace', path: '/w/t.code-workspace' } }),
        workspace('empty', { rootPath: '  ' }),
      ],
      { import_code_workspace: () => scan() },
    );
    expect(await service.rescanWorkspace('a')).toBe(0);
    expect(bridge.callsOf('import_code_workspace')).toEqual([{ path: '/w/t.code-workspace' }]);
    await expect(service.rescanWorkspace('empty')).rejects.toThrow('This workspace has no folder');
    expect(await service.rescanWorkspace('missing')).toBe(0);
  });

  it('rescan passes the back end failure on and leaves the workspace alone', async () => {
    const list = [workspace('a', { projects: [project({ id: 'p' })] })];
    const { service } = await loaded(list, { scan_folder: () => Promise.reject('No such folder') });
    const before = service.workspaces();
    await expect(service.rescanWorkspace('a')).rejects.toBe('No such folder');
    expect(service.workspaces()).toBe(before);
  });

  it.each([
    ['a blank path', '  ', 'Choose a project folder'],
    ['a known folder with a trailing slash', '/w/a/api//', 'This folder is already in the workspace'],
  ])('addProject refuses %s', async (_, path, message) => {
    const { service, bridge } = await loaded([workspace('a', { projects: [project({ id: 'api', path: '/w/a/api' })] })]);
    await expect(service.addProject('a', path)).rejects.toThrow(message);
    expect(bridge.callsOf('inspect_project')).toEqual([]);
  });

  it('addProject gives a clashing id a suffix, keeps the cleaned path and drops runners', async () => {
    const { service, bridge } = await loaded(
      [workspace('a', { projects: [project({ id: 'api', path: '/w/a/api' }), project({ id: 'api-2', path: '/w/b/api' })] })],
      { inspect_project: () => project({ id: 'api', path: '/w/c/api/', runners: [] }) },
    );
    await service.addProject('a', ' /w/c/api/ ');
    expect(bridge.callsOf('inspect_project')).toEqual([{ path: '/w/c/api' }]);
    const added = service.workspaces()[0].projects[2];
    expect(added).toMatchObject({ id: 'api-3', path: '/w/c/api' });
    expect(added).not.toHaveProperty('runners');
  });

  it('addProject ignores a workspace deleted meanwhile', async () => {
    const reply = deferred<unknown>();
    const { service } = await loaded([workspace('a'), workspace('b')], { inspect_project: () => reply.promise });
    const adding = service.addProject('a', '/w/x');
    await service.deleteWorkspace('a');
    reply.resolve(project({ id: 'x', path: '/w/x' }));
    await adding;
    expect(service.workspaces().map((w) => w.id)).toEqual(['b']);
  });

  it('addProject passes the back end text on', async () => {
    const { service } = await loaded([workspace('a')], {
      inspect_project: () => Promise.reject('This folder is not a recognized project'),
    });
    await expect(service.addProject('a', '/w/x')).rejects.toBe('This folder is not a recognized project');
    expect(service.workspaces()[0].projects).toEqual([]);
  });

  it.each([
    ['the active middle one', 1, 'a-1', 'a-2'],
    ['the active last one', 2, 'a-2', 'a-1'],
  ])('deleting %s selects its neighbour', async (_, index, removed, expected) => {
    const list = [workspace('a-0'), workspace('a-1'), workspace('a-2')];
    const { service } = await loaded(list);
    service.selectWorkspace(service.workspaces()[index]);
    await service.deleteWorkspace(removed);
    expect(service.activeWorkspace()?.id).toBe(expected);
  });

  it('deleting the only workspace leaves none active and clears its summary', async () => {
    const bridge = new ScriptedHostBridge({ 'plugin:dialog|open': () => '/w/solo', scan_folder: () => scan() });
    const { service } = setup(bridge);
    await service.createWorkspaceFromFolder();
    await service.deleteWorkspace(service.workspaces()[0].id);
    expect(service.activeWorkspace()).toBeNull();
    expect(service.lastScan()).toBeNull();
    expect(saved(bridge)).toEqual([]);
  });

  it('a commit for another workspace keeps the active one', async () => {
    const { service } = await loaded([workspace('a'), workspace('b')]);
    await service.reorderProjects('b', 'x', 'y');
    await service.removeProject('b', 'nothing');
    expect(service.activeWorkspace()?.id).toBe('a');
  });

  it('keeps records of unchanged workspaces and projects', async () => {
    const { service } = await loaded([
      workspace('a', { projects: [project({ id: 'p' }), project({ id: 'q' })] }),
      workspace('b'),
    ]);
    const [a, b] = service.workspaces();
    await service.updateProjectRunners('a', 'p', [
      { id: 'r1', command: '  npm run api  ', waitsFor: null },
      { id: 'r2', command: '   ', waitsFor: null },
    ]);
    const [a2, b2] = service.workspaces();
    expect(b2).toBe(b);
    expect(a2.projects[1]).toBe(a.projects[1]);
    expect(a2.projects[0]).toMatchObject({ default_command: 'npm run api', runners: [{ id: 'r1', command: 'npm run api', waitsFor: null }] });
  });

  it('writes saves one after another, each with the list as it is when it runs', async () => {
    const { service, bridge } = await loaded([workspace('a')]);
    const firstSet = deferred<null>();
    let sets = 0;
    bridge.on('plugin:store|set', (args) => {
      bridge.files.get(STORE_PATH)![STORE_KEY] = structuredClone(args['value']);
      return ++sets === 1 ? firstSet.promise : null;
    });
    const one = service.createEmptyWorkspace('One', undefined);
    const two = service.createEmptyWorkspace('Two', undefined);
    await vi.waitFor(() => expect(sets).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(sets).toBe(1);
    firstSet.resolve(null);
    await Promise.all([one, two]);
    expect(bridge.calls.filter((c) => c.cmd.startsWith('plugin:store|s')).map((c) => c.cmd)).toEqual([
      'plugin:store|set',
      'plugin:store|save',
      'plugin:store|set',
      'plugin:store|save',
    ]);
    expect(saved(bridge).map((w) => w.name)).toEqual(['A', 'One', 'Two']);
  });

  it('a failed save keeps the change in memory and rejects', async () => {
    const { service } = await loaded([workspace('a')], { 'plugin:store|save': () => Promise.reject('read-only file system') });
    await expect(service.updateWorkspace('a', { name: 'B', icon: { kind: 'lucide', name: 'box' } })).rejects.toBe(
      'read-only file system',
    );
    expect(service.workspaces()[0].name).toBe('B');
  });

  it('readProjectGit uses the reported branch and the repository state', async () => {
    const { service } = await loaded([], {
      read_project_git: (args: Record<string, unknown>) =>
        args['path'] === '/ok' ? { branch: 'feature', status: { dirty: true, ahead: 0, behind: 3 } } : { branch: '', status: null },
    });
    const base = project({ id: 'p', path: '/ok', git: { dirty: true, ahead: 1, behind: 1 } });
    expect(await service.readProjectGit(base, 'main')).toMatchObject({ git_branch: 'feature', git: { behind: 3 } });
    const other = { ...base, path: '/empty' };
    expect(await service.readProjectGit(other, 'main')).toMatchObject({ git_branch: 'main', git: { dirty: false, ahead: 0, behind: 0 } });
    expect(await service.readProjectGit(other, null)).toMatchObject({ git_branch: 'main', git: { dirty: true, ahead: 1 } });
  });
});

describe('WorkspaceService in preview mode', () => {
  it('starts from the samples and never saves or reads git', async () => {
    const bridge = new ScriptedHostBridge();
    const { service } = setup(bridge, false);
    await service.loadInitialWorkspaces();
    expect(service.workspaces().map((w) => w.id)).toEqual(['preview-quelto', 'preview-labs']);
    expect(service.activeWorkspace()?.id).toBe('preview-quelto');
    await service.createEmptyWorkspace('Scratch', undefined);
    expect(await service.pickFolder('Choose a project folder')).toBeNull();
    service.selectWorkspace(service.workspaces()[1]);
    await service.refreshActiveGit();
    expect(bridge.calls).toEqual([]);
  });

  it('rescans take the projects of the sample workspace with the same id, none for others', async () => {
    const bridge = new ScriptedHostBridge();
    const { service } = setup(bridge, false);
    await service.loadInitialWorkspaces();
    await service.removeProject('preview-labs', 'labs-desktop');
    const [quelto] = service.workspaces();
    // Another workspace on the sample folder, as a folder import makes it.
    await service.commit([...service.workspaces(), { ...quelto, id: 'imported', projects: [] }], 'imported');
    expect(await service.rescanWorkspace('preview-labs')).toBe(1);
    expect(await service.rescanWorkspace('imported')).toBe(0);
    expect(service.workspaces().map((w) => w.projects.length)).toEqual([quelto.projects.length, 2, 0]);
    expect(bridge.calls).toEqual([]);
  });
});
