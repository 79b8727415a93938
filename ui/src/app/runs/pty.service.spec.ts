import { TestBed } from '@angular/core/testing';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { project } from '../../testing/projects';
import { ScriptedHostBridge, deferred } from '../../testing/scripted-host-bridge';
import { Project, Runner } from '../workspaces/workspace.model';
import { PortBookService, PortEntry } from './port-book.service';
import { BUSY_TEXT, PtyService, RESTART_WAIT_MS, SHELL_ENDED_NOTE, SHELL_ENDED_TEXT } from './pty.service';
import { projectRunId } from './runner-rules';

const r = (id: string, command: string, waitsFor: string | null = null): Runner => ({ id, command, waitsFor });

function entry(id: string, port: number, fields: Partial<PortEntry> = {}): PortEntry {
  return { project_id: id, project_name: id, port, preferred: port, moved: false, listening: false, command: 'x', ...fields };
}

const PROMPT = '$ ';

function setup(desktop = true) {
  let book: PortEntry[] = [];
  const bridge: ScriptedHostBridge = new ScriptedHostBridge({
    // A new shell prints its prompt before the open is answered.
    open_shell: (args) => {
      if (pty.logLength(String(args['projectId'])) === 0) {
        bridge.emit('pty-output', { project_id: args['projectId'], data: PROMPT });
      }
      return null;
    },
    start_project: (args) => {
      const e = entry(String(args['projectId']), Number(args['preferred']), { command: String(args['command']) });
      book = [...book.filter((b) => b.project_id !== e.project_id), e];
      return e;
    },
    stop_project: () => null,
    list_ports: () => book,
    write_to_pty: () => null,
    resize_pty: () => null,
  });
  TestBed.configureTestingModule({
    providers: [
      { provide: HostBridge, useValue: bridge },
      { provide: DESKTOP_HOST, useValue: desktop },
    ],
  });
  const pty = TestBed.inject(PtyService);
  const ports = TestBed.inject(PortBookService);
  // A clock that moves only when the service sleeps.
  let clock = 0;
  pty.now = () => clock;
  pty.sleep = async (ms) => {
    clock += ms;
    await new Promise((resolve) => setTimeout(resolve));
  };
  const setBook = (entries: PortEntry[]) => (book = entries);
  const calls = () => bridge.calls.map((c) => `${c.cmd} ${String(c.args['projectId'] ?? '')}`);
  const starts = () => bridge.callsOf('start_project').map((args) => String(args['projectId']));
  return { pty, ports, bridge, setBook, calls, starts, elapsed: () => clock };
}

/** Lets pending replies and timers of zero delay run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

describe('PtyService with the desktop host', () => {
  it('starts the one runner in the run session, keeps a serving lease and opens its tab', async () => {
    const { pty, ports, bridge, calls } = setup();
    const web = project({ id: 'web', project_type: 'Angular', default_command: 'ng serve --port 4300' });
    const run = projectRunId(web);
    await pty.startProject(web);
    expect(calls()).toEqual([`open_shell ${run}`, `start_project ${run}`]);
    expect(bridge.callsOf('start_project')[0]).toEqual({
      projectId: run,
      projectName: 'web',
      projectType: 'Angular',
      command: 'ng serve --port 4300',
      path: '/w/web',
      preferred: 4300,
    });
    expect(ports.leaseFor(run)?.port).toBe(4300);
    expect(pty.isProjectRunning(web)).toBe(true);
    expect(pty.openTerminalProjectIds()).toEqual([run]);
    expect(pty.activeTabProjectId()).toBe(run);
  });

  it('drops the reply of a command that fails the serve test', async () => {
    const { pty, ports } = setup();
    const lib = project({ id: 'lib', default_command: 'npm run build:watch' });
    await pty.startProject(lib);
    expect(ports.leases()).toEqual([]);
    expect(pty.isProjectRunning(lib)).toBe(true);
  });

  it('starts a dependency first and the waiter once the dependency is listening', async () => {
    const { pty, setBook, starts } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    const started = pty.startProject(p);
    // The api answers on the next refresh.
    setTimeout(() => setBook([entry(`${run}::b`, 3000, { listening: true })]));
    await started;
    expect(starts()).toEqual([`${run}::b`, `${run}::a`]);
    expect(pty.logText(`${run}::a`)).toBe(`${PROMPT}Waiting for npm run api to be ready…\r\n`);
  });

  it('counts a readiness phrase only since the latest start, and times out after 45 s otherwise', async () => {
    const { pty, calls } = setup();
    pty.appendLog('app::b', 'Compiled successfully');
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(true);
    // The dependency starts again: what its earlier run printed no longer counts.
    await pty.startSession(project({ id: 'app::b', path: '/w/app' }));
    const before = calls().filter((c) => c.startsWith('list_ports')).length;
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(false);
    expect(calls().filter((c) => c.startsWith('list_ports')).length - before).toBe(150);
    expect(pty.logText('app::a')).toContain('Timed out waiting for npm run api.\r\n');
    pty.appendLog('app::b', 'Compiled');
    pty.appendLog('app::b', ' successfully');
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(true);
  });

  it('follows exit events, stop marks and failed exits', async () => {
    const { pty, ports, bridge, calls } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    await pty.startProject(p);
    bridge.emit('pty-output', { project_id: `${run}::a`, data: 'hello' });
    bridge.emit('project-exited', { project_id: `${run}::a`, exit_code: 1 });
    expect(pty.logText(`${run}::a`)).toBe(`${PROMPT}hello`);
    expect(ports.leaseFor(`${run}::a`)).toBeNull();
    expect(pty.failedExit(p)).toBeNull(); // the second runner still runs
    bridge.emit('project-exited', { project_id: `${run}::b`, exit_code: 130 });
    expect(pty.failedExit(p)).toBe(1);
    await pty.stopProject(p);
    expect(calls().at(-1)).toBe(`stop_project ${run}`);
    expect(pty.failedExit(p)).toBeNull();
    expect(pty.openTerminalProjectIds()).toEqual([]);
  });

  it('stops every running session of a project and closes only a running tab\'s own session', async () => {
    const { pty, calls } = setup();
    const p = project({ id: 'app', runners: [r('a', 'x'), r('b', 'y')] });
    const run = projectRunId(p);
    await pty.startProject(p);
    await pty.closeTerminalTab(`${run}::a`);
    expect(calls().at(-1)).toBe(`stop_project ${run}::a`);
    expect(pty.isProjectRunning(p)).toBe(true);
    expect(pty.openTerminalProjectIds()).toEqual([`${run}::b`]);
    await pty.stopProject(p);
    expect(calls().at(-1)).toBe(`stop_project ${run}::b`);
    expect(pty.isProjectRunning(p)).toBe(false);
  });

  it('keeps the tab list: reorder, remove with a new active tab, and the dock', async () => {
    const { pty } = setup();
    for (const id of ['a', 'b', 'c']) pty.openTerminalTab(id);
    pty.reorderTerminalTabs('a', 'c');
    expect(pty.openTerminalProjectIds()).toEqual(['b', 'c', 'a']);
    pty.reorderTerminalTabs('b', 'b');
    pty.reorderTerminalTabs('b', 'zz');
    expect(pty.openTerminalProjectIds()).toEqual(['b', 'c', 'a']);
    pty.selectTab('c');
    pty.removeTerminalTab('c');
    expect(pty.activeTabProjectId()).toBe('a');
    pty.toggleTerminalDock();
    expect(pty.terminalMinimized()).toBe(true);
    pty.removeTerminalTab('a');
    pty.removeTerminalTab('b');
    expect(pty.activeTabProjectId()).toBeNull();
    expect(pty.terminalMinimized()).toBe(false);
    pty.toggleTerminalDock();
    expect(pty.terminalMinimized()).toBe(false);
  });

  it('opens the first existing tab of a project, else the project shell', async () => {
    const { pty, calls } = setup();
    const app = project({ id: 'app' });
    pty.openTerminalTab('x');
    pty.openTerminalTab(`${projectRunId(app)}::b`);
    await pty.openProjectShell(app);
    expect(pty.activeTabProjectId()).toBe(`${projectRunId(app)}::b`);
    expect(calls()).toEqual([]);
    const web = project({ id: 'web' });
    await pty.openProjectShell(web);
    expect(calls()).toEqual([`open_shell ${projectRunId(web)}`]);
    expect(pty.openTerminalProjectIds()).toEqual(['x', `${projectRunId(app)}::b`, projectRunId(web)]);
  });
});

describe('PtyService: one folder, one run', () => {
  const mine = project({ id: 'api', path: '/srv/a/api' });
  const theirs = project({ id: 'api', path: '/srv/b/api' });
  const sameFolder = project({ id: 'api-2', path: '/srv/a/api' });

  it('keeps two folders that share a project id apart, and one folder under two ids together', async () => {
    const { pty, bridge } = setup();
    await pty.startProject(mine);
    expect(pty.isProjectRunning(mine)).toBe(true);
    expect(pty.isProjectRunning(sameFolder)).toBe(true);
    expect(pty.isProjectRunning(theirs)).toBe(false);
    await pty.startProject(theirs);
    expect(bridge.callsOf('open_shell').map((a) => a['path'])).toEqual(['/srv/a/api', '/srv/b/api']);
    bridge.emit('project-exited', { project_id: projectRunId(theirs), exit_code: 1 });
    expect(pty.failedExit(theirs)).toBe(1);
    expect(pty.failedExit(mine)).toBeNull();
    await pty.stopProject(theirs);
    expect(pty.isProjectRunning(mine)).toBe(true);
  });

  it.each<[string, Project[], Project[], string[], boolean]>([
    ['a run no remaining project holds stops', [mine], [theirs], [projectRunId(mine)], false],
    ['a run the same folder in another workspace holds goes on', [mine], [sameFolder], [], true],
    ['a run held by a project of the same id in the same folder goes on', [mine], [{ ...mine }], [], true],
  ])('%s', async (_name, removed, remaining, stopped, stillRunning) => {
    const { pty, bridge } = setup();
    await pty.startProject(mine);
    await pty.releaseProjects(removed, remaining);
    expect(bridge.callsOf('stop_project').map((a) => a['projectId'])).toEqual(stopped);
    expect(pty.isProjectRunning(mine)).toBe(stillRunning);
    expect(pty.openTerminalProjectIds().length > 0).toBe(stillRunning);
  });
});

describe('PtyService: starts, stops and restarts do not race', () => {
  it('ignores a second start while the first is on its way', async () => {
    const { pty, bridge, starts } = setup();
    const reply = deferred<PortEntry>();
    const web = project({ id: 'web' });
    bridge.on('start_project', () => reply.promise);
    const first = pty.startProject(web);
    await settle();
    await pty.startProject(web);
    await pty.restartProject(web).catch(() => undefined);
    reply.resolve(entry(projectRunId(web), 3000));
    await first;
    expect(starts()).toEqual([projectRunId(web)]);
  });

  it('a stop during a readiness wait cancels the rest of that start', async () => {
    const { pty, starts } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    const started = pty.startProject(p);
    await settle();
    expect(pty.logText(`${run}::a`)).toContain('Waiting for npm run api');
    await pty.stopProject(p);
    await started;
    expect(starts()).toEqual([`${run}::b`]);
    expect(pty.isProjectRunning(p)).toBe(false);
    expect(pty.openTerminalProjectIds()).toEqual([]);
    expect(pty.logText(`${run}::a`)).not.toContain('Timed out');
  });

  it('a stop while start_project is unanswered stops that session and leaves it stopped', async () => {
    const { pty, bridge, ports } = setup();
    const reply = deferred<PortEntry>();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    bridge.on('start_project', () => reply.promise);
    const started = pty.startProject(web);
    await settle();
    const stopped = pty.stopProject(web);
    reply.resolve(entry(run, 3000));
    await Promise.all([started, stopped]);
    expect(bridge.callsOf('stop_project')).toEqual([{ projectId: run }]);
    expect(pty.isProjectRunning(web)).toBe(false);
    expect(ports.leaseFor(run)).toBeNull();
  });

  it('a restart waits while the interrupted command still holds the terminal, within a bound', async () => {
    const { pty, bridge, starts, elapsed } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    await pty.startProject(web);
    let busyFor = 3;
    bridge.on('start_project', (args) => {
      if (busyFor-- > 0) throw BUSY_TEXT;
      return entry(String(args['projectId']), 3000);
    });
    await pty.restartProject(web);
    expect(starts()).toEqual([run, run, run, run, run]);
    expect(pty.isProjectRunning(web)).toBe(true);

    busyFor = Infinity;
    const before = elapsed();
    await expect(pty.restartProject(web)).rejects.toBe(BUSY_TEXT);
    expect(elapsed() - before).toBeGreaterThanOrEqual(RESTART_WAIT_MS);
    expect(elapsed() - before).toBeLessThan(RESTART_WAIT_MS + 1000);
    expect(pty.isProjectRunning(web)).toBe(false);
  });

  it('a start refused because the user\'s own command runs says so in the terminal', async () => {
    const { pty, bridge, starts } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    bridge.on('start_project', () => {
      throw BUSY_TEXT;
    });
    await expect(pty.startProject(web)).rejects.toBe(BUSY_TEXT);
    expect(starts()).toEqual([run]);
    expect(pty.isProjectRunning(web)).toBe(false);
    expect(pty.logText(run)).toContain(`\r\n[npm run dev was not started: ${BUSY_TEXT}]\r\n`);
    expect(pty.activeTabProjectId()).toBe(run);
  });
});

describe('PtyService: a new shell', () => {
  it('holds typed input back until the shell has printed its first prompt', async () => {
    const { pty, bridge } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    bridge.on('open_shell', () => null); // prints nothing yet
    await pty.openProjectShell(web);
    const typed = [pty.sendInput(run, 'l'), pty.sendInput(run, 's')];
    await settle();
    expect(bridge.callsOf('write_to_pty')).toEqual([]);
    bridge.emit('pty-output', { project_id: run, data: PROMPT });
    await Promise.all(typed);
    expect(bridge.callsOf('write_to_pty').map((a) => a['data'])).toEqual(['l', 's']);
  });
});

describe('PtyService: a shell that ends', () => {
  it('says so, and the next key opens a new shell in its folder before any input goes to it', async () => {
    const { pty, bridge } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    await pty.openProjectShell(web);
    bridge.emit('pty-exited', { project_id: run });
    expect(pty.isShellEnded(run)).toBe(true);
    expect(pty.logText(run).endsWith(SHELL_ENDED_NOTE)).toBe(true);

    bridge.on('open_shell', () => null); // the new shell prints its prompt later
    const first = pty.sendInput(run, 'x');
    const second = pty.sendInput(run, 'l');
    await first;
    expect(bridge.callsOf('open_shell')).toEqual([{ projectId: run, path: '/w/web' }, { projectId: run, path: '/w/web' }]);
    expect(pty.isShellEnded(run)).toBe(false);
    await settle();
    expect(bridge.callsOf('write_to_pty')).toEqual([]);
    bridge.emit('pty-output', { project_id: run, data: PROMPT });
    await second;
    expect(bridge.callsOf('write_to_pty').map((a) => a['data'])).toEqual(['l']);
  });

  it('takes the back end\'s refusal of input as the shell\'s end', async () => {
    const { pty, bridge } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    await pty.openProjectShell(web);
    bridge.on('write_to_pty', () => {
      throw SHELL_ENDED_TEXT;
    });
    await pty.sendInput(run, 'x');
    expect(pty.isShellEnded(run)).toBe(true);
    expect(pty.logText(run)).toContain(SHELL_ENDED_NOTE);
  });
});

describe('PtyService in the preview', () => {
  it('claims a local port, moves past a held one and stops through the fake shell', async () => {
    const { pty, ports, bridge } = setup(false);
    ports.seedRunning([entry('other', 4200)]);
    const web = project({ id: 'web', project_type: 'Angular', default_command: 'npm start' });
    const run = projectRunId(web);
    await pty.startProject(web);
    expect(ports.leaseFor(run)).toMatchObject({ port: 4201, moved: true, command: 'npm start -- --port 4201' });
    expect(pty.logText(run)).toContain('npm start -- --port 4201\r\nhttp://localhost:4201\r\n');
    expect(pty.isProjectRunning(web)).toBe(true);
    await pty.stopProject(web);
    expect(ports.leaseFor(run)).toBeNull();
    expect(pty.isProjectRunning(web)).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});
