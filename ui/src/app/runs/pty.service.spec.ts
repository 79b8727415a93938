import { project } from '../../testing/projects';
import { PROMPT, portEntry as entry, settle, setupRuns as setup } from '../../testing/run-services';
import { deferred } from '../../testing/scripted-host-bridge';
import { Project, Runner } from '../workspaces/workspace.model';
import { PortEntry } from './port-book.service';
import { BUSY_TEXT, FOUND_RUNNING_NOTE, RESTART_WAIT_MS } from './pty.service';
import { projectRunId } from './runner-rules';

const r = (id: string, command: string, waitsFor: string | null = null): Runner => ({ id, command, waitsFor });

describe('PtyService with the desktop host', () => {
  it('starts the one runner in the run session, keeps a serving lease and opens its tab', async () => {
    const { pty, state, tabs, ports, bridge, calls } = setup();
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
    expect(state.isProjectRunning(web)).toBe(true);
    expect(tabs.openTerminalProjectIds()).toEqual([run]);
    expect(tabs.activeTabProjectId()).toBe(run);
  });

  it('drops the reply of a command that fails the serve test', async () => {
    const { pty, state, ports } = setup();
    const lib = project({ id: 'lib', default_command: 'npm run build:watch' });
    await pty.startProject(lib);
    expect(ports.leases()).toEqual([]);
    expect(state.isProjectRunning(lib)).toBe(true);
  });

  it('starts a dependency first and the waiter once the dependency is listening', async () => {
    const { pty, logs, setBook, starts } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    const started = pty.startProject(p);
    // The api answers on the next refresh.
    setTimeout(() => setBook([entry(`${run}::b`, 3000, { listening: true })]));
    await started;
    expect(starts()).toEqual([`${run}::b`, `${run}::a`]);
    expect(logs.logText(`${run}::a`)).toBe(`${PROMPT}Waiting for npm run api to be ready…\r\n`);
  });

  it('counts a readiness phrase only since the latest start, and times out after 45 s otherwise', async () => {
    const { pty, logs, calls } = setup();
    logs.appendLog('app::b', 'Compiled successfully');
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(true);
    // The dependency starts again: what its earlier run printed no longer counts.
    await pty.startSession(project({ id: 'app::b', path: '/w/app' }));
    const before = calls().filter((c) => c.startsWith('list_ports')).length;
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(false);
    expect(calls().filter((c) => c.startsWith('list_ports')).length - before).toBe(150);
    expect(logs.logText('app::a')).toContain('Timed out waiting for npm run api.\r\n');
    logs.appendLog('app::b', 'Compiled');
    logs.appendLog('app::b', ' successfully');
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(true);
  });

  it('follows exit events, stop marks and failed exits', async () => {
    const { pty, logs, state, tabs, ports, bridge, calls } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    await pty.startProject(p);
    bridge.emit('pty-output', { project_id: `${run}::a`, data: 'hello' });
    bridge.emit('project-exited', { project_id: `${run}::a`, exit_code: 1 });
    expect(logs.logText(`${run}::a`)).toBe(`${PROMPT}hello`);
    expect(ports.leaseFor(`${run}::a`)).toBeNull();
    expect(state.failedExit(p)).toBeNull(); // the second runner still runs
    bridge.emit('project-exited', { project_id: `${run}::b`, exit_code: 130 });
    expect(state.failedExit(p)).toBe(1);
    await pty.stopProject(p);
    expect(bridge.callsOf('stop_project').at(-1)).toEqual({ projectId: run });
    expect(state.failedExit(p)).toBeNull();
    expect(tabs.openTerminalProjectIds()).toEqual([]);
  });

  it('stops every running session of a project and closes only a running tab\'s own session', async () => {
    const { pty, state, tabs, bridge } = setup();
    const p = project({ id: 'app', runners: [r('a', 'x'), r('b', 'y')] });
    const run = projectRunId(p);
    await pty.startProject(p);
    await pty.closeTerminalTab(`${run}::a`);
    expect(bridge.callsOf('stop_project').at(-1)).toEqual({ projectId: `${run}::a` });
    expect(state.isProjectRunning(p)).toBe(true);
    expect(tabs.openTerminalProjectIds()).toEqual([`${run}::b`]);
    await pty.stopProject(p);
    expect(bridge.callsOf('stop_project').at(-1)).toEqual({ projectId: `${run}::b` });
    expect(state.isProjectRunning(p)).toBe(false);
  });


  it('opens the first existing tab of a project, else the project shell', async () => {
    const { pty, tabs, calls } = setup();
    const app = project({ id: 'app' });
    tabs.openTerminalTab('x');
    tabs.openTerminalTab(`${projectRunId(app)}::b`);
    await pty.openProjectShell(app);
    expect(tabs.activeTabProjectId()).toBe(`${projectRunId(app)}::b`);
    expect(calls()).toEqual([]);
    const web = project({ id: 'web' });
    await pty.openProjectShell(web);
    expect(calls()).toEqual([`open_shell ${projectRunId(web)}`]);
    expect(tabs.openTerminalProjectIds()).toEqual(['x', `${projectRunId(app)}::b`, projectRunId(web)]);
  });
});

describe('PtyService: one folder, one run', () => {
  const mine = project({ id: 'api', path: '/srv/a/api' });
  const theirs = project({ id: 'api', path: '/srv/b/api' });
  const sameFolder = project({ id: 'api-2', path: '/srv/a/api' });

  it('keeps two folders that share a project id apart, and one folder under two ids together', async () => {
    const { pty, state, bridge } = setup();
    await pty.startProject(mine);
    expect(state.isProjectRunning(mine)).toBe(true);
    expect(state.isProjectRunning(sameFolder)).toBe(true);
    expect(state.isProjectRunning(theirs)).toBe(false);
    await pty.startProject(theirs);
    expect(bridge.callsOf('open_shell').map((a) => a['path'])).toEqual(['/srv/a/api', '/srv/b/api']);
    bridge.emit('project-exited', { project_id: projectRunId(theirs), exit_code: 1 });
    expect(state.failedExit(theirs)).toBe(1);
    expect(state.failedExit(mine)).toBeNull();
    await pty.stopProject(theirs);
    expect(state.isProjectRunning(mine)).toBe(true);
  });

  it.each<[string, Project[], Project[], string[], boolean]>([
    ['a run no remaining project holds stops', [mine], [theirs], [projectRunId(mine)], false],
    ['a run the same folder in another workspace holds goes on', [mine], [sameFolder], [], true],
    ['a run held by a project of the same id in the same folder goes on', [mine], [{ ...mine }], [], true],
  ])('%s', async (_name, removed, remaining, stopped, stillRunning) => {
    const { pty, state, tabs, bridge } = setup();
    await pty.startProject(mine);
    await pty.releaseProjects(removed, remaining);
    expect(bridge.callsOf('stop_project').map((a) => a['projectId'])).toEqual(stopped);
    expect(state.isProjectRunning(mine)).toBe(stillRunning);
    expect(tabs.openTerminalProjectIds().length > 0).toBe(stillRunning);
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
    const { pty, logs, state, tabs, starts } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    const started = pty.startProject(p);
    await settle();
    expect(logs.logText(`${run}::a`)).toContain('Waiting for npm run api');
    await pty.stopProject(p);
    await started;
    expect(starts()).toEqual([`${run}::b`]);
    expect(state.isProjectRunning(p)).toBe(false);
    expect(tabs.openTerminalProjectIds()).toEqual([]);
    expect(logs.logText(`${run}::a`)).not.toContain('Timed out');
  });

  it('a stop while start_project is unanswered stops that session and leaves it stopped', async () => {
    const { pty, state, bridge, ports } = setup();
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
    expect(state.isProjectRunning(web)).toBe(false);
    expect(ports.leaseFor(run)).toBeNull();
  });

  it('a stop shows the run, with its port, until the back end says its program ended; a kill is no failure', async () => {
    const { pty, state, ports, bridge, setRuns } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    await pty.startProject(web);
    setRuns([run]);
    let stopped = false;
    pty.sleep = () => new Promise(() => {});
    const stopping = pty.stopProject(web).then(() => (stopped = true));
    await settle();
    expect(stopped).toBe(false);
    expect(state.isProjectRunning(web)).toBe(true);
    expect(ports.leaseFor(run)).not.toBeNull();
    // The program ignored its interrupt and was killed.
    bridge.emit('project-exited', { project_id: run, exit_code: 137 });
    await stopping;
    expect(state.isProjectRunning(web)).toBe(false);
    expect(ports.leaseFor(run)).toBeNull();
    expect(state.failedExit(web)).toBeNull();
  });

  it('a restart waits while the interrupted command still holds the terminal, within a bound', async () => {
    const { pty, state, bridge, starts, elapsed } = setup();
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
    expect(state.isProjectRunning(web)).toBe(true);

    busyFor = Infinity;
    const before = elapsed();
    await expect(pty.restartProject(web)).rejects.toBe(BUSY_TEXT);
    expect(elapsed() - before).toBeGreaterThanOrEqual(RESTART_WAIT_MS);
    expect(elapsed() - before).toBeLessThan(RESTART_WAIT_MS + 1000);
    expect(state.isProjectRunning(web)).toBe(false);
  });

});

describe('PtyService: a failed start says why in its terminal', () => {
  const folderGone = 'No such file or directory (os error 2)';
  it.each<[string, string, string]>([
    ['the shell cannot open in the folder', 'open_shell', folderGone],
    ['the terminal is busy with the user\'s own command', 'start_project', BUSY_TEXT],
    // Any text the back end answers is shown as it is.
    ['the back end refuses the command', 'start_project', 'The command line is not finished'],
  ])('%s', async (_name, failing, text) => {
    const { pty, logs, state, tabs, bridge, starts } = setup();
    const web = project({ id: 'web' });
    const run = projectRunId(web);
    bridge.on(failing, () => {
      throw text;
    });
    await expect(pty.startProject(web)).rejects.toBe(text);
    expect(starts()).toEqual(failing === 'start_project' ? [run] : []);
    expect(state.isProjectRunning(web)).toBe(false);
    expect(logs.logText(run)).toContain(`\r\n[npm run dev was not started: ${text}]\r\n`);
    expect(tabs.openTerminalProjectIds()).toEqual([run]);
    expect(tabs.activeTabProjectId()).toBe(run);
  });

  it('a waiter whose wait fails says so in its own tab', async () => {
    const { pty, logs, tabs, bridge } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    bridge.on('list_ports', () => {
      throw 'the port book could not be read';
    });
    await expect(pty.startProject(p)).rejects.toBe('the port book could not be read');
    expect(logs.logText(`${run}::a`)).toContain('[npm run web was not started: the port book could not be read]');
    expect(tabs.activeTabProjectId()).toBe(`${run}::a`);
  });
});


describe('PtyService: a dependency that has ended', () => {
  it.each<[string, number | null, string]>([
    ['ended with a failure', 1, 'Stopped waiting: npm run api ended with exit code 1.'],
    ['was interrupted', 130, 'Stopped waiting: npm run api ended with exit code 130.'],
    ['is stopped without an exit', null, 'Stopped waiting: npm run api is not running.'],
  ])('a waiter stops waiting at once when its dependency %s, and Start works again', async (_name, code, said) => {
    const { pty, logs, state, bridge, starts, elapsed } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const run = projectRunId(p);
    bridge.on('start_project', (args) => {
      const id = String(args['projectId']);
      // The dependency's run ends right after its start is answered.
      setTimeout(() => {
        if (code === null) state.setRunning(id, false);
        else bridge.emit('project-exited', { project_id: id, exit_code: code });
      });
      return entry(id, 3000);
    });
    await pty.startProject(p);
    expect(starts()).toEqual([`${run}::b`]);
    expect(logs.logText(`${run}::a`)).toContain(`${said}\r\n`);
    expect(elapsed()).toBeLessThan(1000);
    await pty.startProject(p);
    expect(starts()).toEqual([`${run}::b`, `${run}::b`]);
  });

  it('a dependency that got ready before it ended still lets the waiter start', async () => {
    const { pty, bridge, starts } = setup();
    const p = project({ id: 'lib', runners: [r('a', 'npm start', 'b'), r('b', 'ng build lib')] });
    const run = projectRunId(p);
    bridge.on('start_project', (args) => {
      const id = String(args['projectId']);
      if (id.endsWith('::b')) {
        setTimeout(() => {
          bridge.emit('pty-output', { project_id: id, data: 'Built Angular Package\r\n' });
          bridge.emit('project-exited', { project_id: id, exit_code: 0 });
        });
      }
      return entry(id, 3000);
    });
    await pty.startProject(p);
    expect(starts()).toEqual([`${run}::b`, `${run}::a`]);
  });
});

describe('PtyService: a page that loads while runs go on', () => {
  const web = project({ id: 'web' });
  const app = project({ id: 'app', runners: [r('a', 'npm run web'), r('b', 'npm run api')] });
  const WEB = projectRunId(web);
  const APP = projectRunId(app);

  it('shows each run still going as running, with its tab, its lease and its output', async () => {
    const { pty, logs, state, tabs, ports, bridge, setRuns, setBook } = setup();
    setRuns([`${APP}::b`, 'gone~00000000', WEB]);
    setBook([entry(WEB, 4200, { listening: true })]);
    await pty.restoreRuns([web, app]);
    expect(state.isProjectRunning(web)).toBe(true);
    expect(state.isProjectRunning(app)).toBe(true);
    expect(state.runningProjectIds()).toEqual(new Set([`${APP}::b`, 'gone~00000000', WEB]));
    expect(tabs.openTerminalProjectIds()).toEqual([`${APP}::b`, WEB]);
    expect(ports.leaseFor(WEB)?.port).toBe(4200);
    bridge.emit('pty-output', { project_id: WEB, data: 'GET / 200\r\n' });
    expect(logs.logText(WEB)).toBe(`${FOUND_RUNNING_NOTE}GET / 200\r\n`);
    // No shell was opened and nothing typed: the runs go on as they were.
    expect(bridge.callsOf('open_shell')).toEqual([]);
    expect(bridge.callsOf('start_project')).toEqual([]);

    // Stop reaches the found run; its end shows as for any run.
    bridge.emit('project-exited', { project_id: `${APP}::b`, exit_code: 1 });
    expect(state.failedExit(app)).toBe(1);
    await pty.stopProject(web);
    expect(bridge.callsOf('stop_project')).toEqual([{ projectId: WEB }]);
    expect(state.isProjectRunning(web)).toBe(false);
  });

  it('keeps what happened while the question was on its way', async () => {
    const { pty, state, bridge } = setup();
    const listed = deferred<{ project_id: string }[]>();
    let asked = false;
    // Only the page's question is held; the stop's own look-up is answered.
    bridge.on('list_runs', () => (asked ? [] : ((asked = true), listed.promise)));
    const restored = pty.restoreRuns([web, app]);
    // The run ends, and another starts, before the answer comes.
    bridge.emit('project-exited', { project_id: `${APP}::a`, exit_code: 0 });
    await pty.startProject(web);
    await pty.stopProject(web);
    listed.resolve([{ project_id: `${APP}::a` }, { project_id: WEB }]);
    await restored;
    expect(state.runningProjectIds()).toEqual(new Set());
  });
});

describe('PtyService: a page that reloads while a runner waits', () => {
  // a waits for b; c comes after a.
  const app = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api'), r('c', 'npm run docs')] });
  const APP = projectRunId(app);

  /** Starts the app and lets its waiter poll for a while, then reloads with the api still running on the back end. */
  async function reloadWhileWaiting(dependencyRuns = true) {
    const before = setup();
    void before.pty.startProject(app);
    await settle();
    expect(before.starts()).toEqual([`${APP}::b`]);
    expect(before.logs.logText(`${APP}::a`)).toContain('Waiting for npm run api to be ready…');
    before.setRuns(dependencyRuns ? [`${APP}::b`] : []);
    await before.pty.sleep(20_000);
    const after = before.reload();
    return { waitedBefore: before.elapsed(), ...after };
  }

  it('goes on with the wait, then starts the waiter and the runners after it', async () => {
    const { pty, logs, state, tabs, setBook, starts } = await reloadWhileWaiting();
    const restored = pty.restoreRuns([app]);
    await settle();
    expect(tabs.openTerminalProjectIds()).toEqual([`${APP}::b`, `${APP}::a`]);
    expect(tabs.activeTabProjectId()).toBe(`${APP}::a`);
    expect(logs.logText(`${APP}::a`)).toContain('Waiting for npm run api to be ready…');
    expect(starts()).toEqual([]);
    setBook([entry(`${APP}::b`, 3000, { listening: true })]);
    await restored;
    expect(starts()).toEqual([`${APP}::a`, `${APP}::c`]);
    expect(state.runningSessionsOf(APP)).toEqual([`${APP}::b`, `${APP}::a`, `${APP}::c`]);
    expect(pty.pending.all().size).toBe(0);
  });

  it.each<[string, boolean, string, number | null]>([
    // At once.
    ['its dependency ended meanwhile', false, 'Stopped waiting: npm run api is not running.', null],
    // The wait keeps the deadline it had before the page went.
    ['its time runs out', true, 'Timed out waiting for npm run api.', 45_000],
  ])('says in the waiter\'s tab that it was not started when %s', async (_name, dependencyRuns, said, endsAt) => {
    const { pty, logs, tabs, starts, elapsed, waitedBefore } = await reloadWhileWaiting(dependencyRuns);
    const total = endsAt ?? waitedBefore;
    await pty.restoreRuns([app]);
    expect(logs.logText(`${APP}::a`)).toContain(`${said}\r\n`);
    expect(tabs.openTerminalProjectIds()).toContain(`${APP}::a`);
    expect(starts()).toEqual([`${APP}::c`]);
    expect(elapsed()).toBeGreaterThanOrEqual(total);
    expect(elapsed()).toBeLessThan(total + 1000);
    expect(pty.pending.all().size).toBe(0);
  });

  it('a reload during the resumed wait goes on with it again', async () => {
    const { pty, reload } = await reloadWhileWaiting();
    void pty.restoreRuns([app]);
    await settle();
    const third = reload();
    third.setBook([entry(`${APP}::b`, 3000, { listening: true })]);
    await third.pty.restoreRuns([app]);
    expect(third.starts()).toEqual([`${APP}::a`, `${APP}::c`]);
  });

  it('a stop, also one while the reloaded page asks for its runs, ends the pending start', async () => {
    const { pty, logs, tabs, bridge, starts } = await reloadWhileWaiting();
    const listed = deferred<{ project_id: string }[]>();
    let asked = false;
    bridge.on('list_runs', () => (asked ? [] : ((asked = true), listed.promise)));
    const restored = pty.restoreRuns([app]);
    await pty.stopProject(app);
    listed.resolve([{ project_id: `${APP}::b` }]);
    await restored;
    expect(starts()).toEqual([]);
    expect(logs.logText(`${APP}::a`)).toBe('');
    expect(tabs.openTerminalProjectIds()).not.toContain(`${APP}::a`);
    expect(pty.pending.all().size).toBe(0);
  });

  it('a project the reloaded page no longer holds is not started', async () => {
    const { pty, logs, tabs, calls } = await reloadWhileWaiting();
    await pty.restoreRuns([]);
    expect(calls()).toEqual(['list_runs ', 'list_ports ']);
    expect(logs.logText(`${APP}::a`)).toBe('');
    expect(tabs.openTerminalProjectIds()).toEqual([]);
    expect(pty.pending.all().size).toBe(0);
  });

  it('a runner whose start was on its way when the page went is not started twice', async () => {
    const before = setup();
    const web = project({ id: 'web' });
    const WEB = projectRunId(web);
    before.bridge.on('start_project', () => new Promise(() => {}));
    void before.pty.startProject(web);
    await settle();
    expect(before.starts()).toEqual([WEB]);
    before.setRuns([WEB]);
    const { pty, state, starts } = before.reload();
    await pty.restoreRuns([web]);
    expect(starts()).toEqual([]);
    expect(state.isProjectRunning(web)).toBe(true);
    expect(pty.pending.all().size).toBe(0);
  });

  it('a page that cannot list the runs says in each runner left that it was not started', async () => {
    const { pty, logs, tabs, bridge, starts } = await reloadWhileWaiting();
    bridge.on('list_runs', () => {
      throw 'the back end did not answer';
    });
    await expect(pty.restoreRuns([app])).rejects.toBe('the back end did not answer');
    for (const id of ['a', 'c']) {
      expect(logs.logText(`${APP}::${id}`)).toContain('was not started: the back end did not answer]');
    }
    expect(tabs.openTerminalProjectIds()).toEqual([`${APP}::a`, `${APP}::c`]);
    expect(starts()).toEqual([]);
    expect(pty.pending.all().size).toBe(0);
  });
});

describe('PtyService in the preview', () => {
  it('claims a local port, moves past a held one and stops through the fake shell', async () => {
    const { pty, logs, state, ports, bridge } = setup(false);
    ports.seedRunning([entry('other', 4200)]);
    const web = project({ id: 'web', project_type: 'Angular', default_command: 'npm start' });
    const run = projectRunId(web);
    await pty.startProject(web);
    expect(ports.leaseFor(run)).toMatchObject({ port: 4201, moved: true, command: 'npm start -- --port 4201' });
    expect(logs.logText(run)).toContain('npm start -- --port 4201\r\nhttp://localhost:4201\r\n');
    expect(state.isProjectRunning(web)).toBe(true);
    await pty.stopProject(web);
    expect(ports.leaseFor(run)).toBeNull();
    expect(state.isProjectRunning(web)).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});
