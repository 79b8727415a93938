import { TestBed } from '@angular/core/testing';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { project } from '../../testing/projects';
import { ScriptedHostBridge } from '../../testing/scripted-host-bridge';
import { Runner } from '../workspaces/workspace.model';
import { PortBookService, PortEntry } from './port-book.service';
import { PtyService } from './pty.service';

const r = (id: string, command: string, waitsFor: string | null = null): Runner => ({ id, command, waitsFor });

function entry(id: string, port: number, fields: Partial<PortEntry> = {}): PortEntry {
  return { project_id: id, project_name: id, port, preferred: port, moved: false, listening: false, command: 'x', ...fields };
}

function setup(desktop = true) {
  let book: PortEntry[] = [];
  const bridge = new ScriptedHostBridge({
    open_shell: () => null,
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
  return { pty, ports, bridge, setBook, calls: () => bridge.calls.map((c) => `${c.cmd} ${String(c.args['projectId'] ?? '')}`) };
}

describe('PtyService with the desktop host', () => {
  it('starts the one runner in the project session, keeps a serving lease and opens its tab', async () => {
    const { pty, ports, bridge, calls } = setup();
    await pty.startProject(project({ id: 'web', project_type: 'Angular', default_command: 'ng serve --port 4300' }));
    expect(calls()).toEqual(['open_shell web', 'start_project web']);
    expect(bridge.callsOf('start_project')[0]).toEqual({
      projectId: 'web',
      projectName: 'web',
      projectType: 'Angular',
      command: 'ng serve --port 4300',
      path: '/w/web',
      preferred: 4300,
    });
    expect(ports.leaseFor('web')?.port).toBe(4300);
    expect(pty.isProjectRunning('web')).toBe(true);
    expect(pty.openTerminalProjectIds()).toEqual(['web']);
    expect(pty.activeTabProjectId()).toBe('web');
  });

  it('drops the reply of a command that fails the serve test', async () => {
    const { pty, ports } = setup();
    await pty.startProject(project({ id: 'lib', default_command: 'npm run build:watch' }));
    expect(ports.leases()).toEqual([]);
    expect(pty.isProjectRunning('lib')).toBe(true);
  });

  it('starts a dependency first and the waiter once the dependency is listening', async () => {
    const { pty, setBook, calls } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web', 'b'), r('b', 'npm run api')] });
    const started = pty.startProject(p);
    // The api answers on the next refresh.
    setTimeout(() => setBook([entry('app::b', 3000, { listening: true })]));
    await started;
    expect(calls().filter((c) => c.startsWith('start_project'))).toEqual(['start_project app::b', 'start_project app::a']);
    expect(pty.logText('app::a')).toBe('Waiting for npm run api to be ready…\r\n');
  });

  it('counts a readiness phrase in the dependency log, and times out after 45 s otherwise', async () => {
    const { pty, calls } = setup();
    pty.appendLog('app::b', 'Compiled successfully');
    expect(await pty.waitUntilReady('app::b', 'npm run api', 'app::a')).toBe(true);
    const before = calls().filter((c) => c.startsWith('list_ports')).length;
    expect(await pty.waitUntilReady('other', 'go run .', 'app::a')).toBe(false);
    expect(calls().filter((c) => c.startsWith('list_ports')).length - before).toBe(150);
    expect(pty.logText('app::a')).toContain('Timed out waiting for go run ..\r\n');
  });

  it('follows exit events, stop marks and failed exits', async () => {
    const { pty, ports, bridge, calls } = setup();
    const p = project({ id: 'app', runners: [r('a', 'npm run web'), r('b', 'npm run api')] });
    await pty.startProject(p);
    bridge.emit('pty-output', { project_id: 'app::a', data: 'hello' });
    bridge.emit('project-exited', { project_id: 'app::a', exit_code: 1 });
    expect(pty.logText('app::a')).toBe('hello');
    expect(ports.leaseFor('app::a')).toBeNull();
    expect(pty.failedExit('app')).toBeNull(); // app::b still runs
    bridge.emit('project-exited', { project_id: 'app::b', exit_code: 130 });
    expect(pty.failedExit('app')).toBe(1);
    await pty.stopProject('app');
    expect(calls().at(-1)).toBe('stop_project app');
    expect(pty.failedExit('app')).toBeNull();
    expect(pty.openTerminalProjectIds()).toEqual([]);
  });

  it('stops every running session of a project and closes only a running tab\'s own session', async () => {
    const { pty, calls } = setup();
    await pty.startProject(project({ id: 'app', runners: [r('a', 'x'), r('b', 'y')] }));
    await pty.closeTerminalTab('app::a');
    expect(calls().at(-1)).toBe('stop_project app::a');
    expect(pty.isProjectRunning('app')).toBe(true);
    expect(pty.openTerminalProjectIds()).toEqual(['app::b']);
    await pty.stopProject('app');
    expect(calls().at(-1)).toBe('stop_project app::b');
    expect(pty.isProjectRunning('app')).toBe(false);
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
    pty.closeTabsForProject('a');
    pty.closeTabsForProject('b');
    expect(pty.activeTabProjectId()).toBeNull();
    expect(pty.terminalMinimized()).toBe(false);
    pty.toggleTerminalDock();
    expect(pty.terminalMinimized()).toBe(false);
  });

  it('opens the first existing tab of a project, else the project shell', async () => {
    const { pty, calls } = setup();
    pty.openTerminalTab('x');
    pty.openTerminalTab('app::b');
    await pty.openProjectShell(project({ id: 'app' }));
    expect(pty.activeTabProjectId()).toBe('app::b');
    expect(calls()).toEqual([]);
    await pty.openProjectShell(project({ id: 'web' }));
    expect(calls()).toEqual(['open_shell web']);
    expect(pty.openTerminalProjectIds()).toEqual(['x', 'app::b', 'web']);
  });
});

describe('PtyService in the preview', () => {
  it('claims a local port, moves past a held one and stops through the fake shell', async () => {
    const { pty, ports, bridge } = setup(false);
    ports.seedRunning([entry('other', 4200)]);
    await pty.startProject(project({ id: 'web', project_type: 'Angular', default_command: 'npm start' }));
    expect(ports.leaseFor('web')).toMatchObject({ port: 4201, moved: true, command: 'npm start -- --port 4201' });
    expect(pty.logText('web')).toContain('npm start -- --port 4201\r\nhttp://localhost:4201\r\n');
    expect(pty.isProjectRunning('web')).toBe(true);
    await pty.stopProject('web');
    expect(ports.leaseFor('web')).toBeNull();
    expect(pty.isProjectRunning('web')).toBe(false);
    expect(bridge.calls).toEqual([]);
  });
});
