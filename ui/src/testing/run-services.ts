import { TestBed } from '@angular/core/testing';
import { DESKTOP_HOST, HostBridge } from '../app/core/host/host-bridge';
import { PortBookService, PortEntry } from '../app/runs/port-book.service';
import { PtyService } from '../app/runs/pty.service';
import { RunStateService } from '../app/runs/run-state.service';
import { SessionLogService } from '../app/runs/session-log.service';
import { SessionShellsService } from '../app/runs/session-shells.service';
import { TerminalTabsService } from '../app/runs/terminal-tabs.service';
import { ScriptedHostBridge } from './scripted-host-bridge';

/** What a new shell prints before the open is answered. */
export const PROMPT = '$ ';

export function portEntry(id: string, port: number, fields: Partial<PortEntry> = {}): PortEntry {
  return { project_id: id, project_name: id, port, preferred: port, moved: false, listening: false, command: 'x', ...fields };
}

/** What outlives a page: the back end's runs and port book, the clock and the page's session storage. */
interface Carried {
  book: PortEntry[];
  runs: { project_id: string }[];
  clock: number;
}

/**
 * The run services over a scripted host whose port book follows the starts,
 * and a clock that moves only when the start sequences sleep. `reload` ends
 * the page (its awaits never come back) and loads a new one over the same
 * back end and session storage.
 */
export function setupRuns(desktop = true, carried?: Carried) {
  if (!carried) sessionStorage.clear();
  let book: PortEntry[] = carried?.book ?? [];
  let runs: { project_id: string }[] = carried?.runs ?? [];
  const bridge: ScriptedHostBridge = new ScriptedHostBridge({
    open_shell: (args) => {
      if (logs.logLength(String(args['projectId'])) === 0) {
        bridge.emit('pty-output', { project_id: args['projectId'], data: PROMPT });
      }
      return null;
    },
    start_project: (args) => {
      const e = portEntry(String(args['projectId']), Number(args['preferred']), { command: String(args['command']) });
      book = [...book.filter((b) => b.project_id !== e.project_id), e];
      return e;
    },
    stop_project: () => null,
    list_ports: () => book,
    list_runs: () => runs,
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
  const logs = TestBed.inject(SessionLogService);
  let clock = carried?.clock ?? 0;
  pty.now = () => clock;
  pty.sleep = async (ms) => {
    clock += ms;
    await new Promise((resolve) => setTimeout(resolve));
  };
  const reload = () => {
    const never = () => new Promise<never>(() => {});
    pty.sleep = never;
    bridge.invoke = never;
    TestBed.resetTestingModule();
    return setupRuns(desktop, { book, runs, clock });
  };
  return {
    pty,
    logs,
    shells: TestBed.inject(SessionShellsService),
    state: TestBed.inject(RunStateService),
    tabs: TestBed.inject(TerminalTabsService),
    ports: TestBed.inject(PortBookService),
    bridge,
    setBook: (entries: PortEntry[]) => (book = entries),
    setRuns: (ids: string[]) => (runs = ids.map((project_id) => ({ project_id }))),
    calls: () => bridge.calls.map((c) => `${c.cmd} ${String(c.args['projectId'] ?? '')}`),
    starts: () => bridge.callsOf('start_project').map((args) => String(args['projectId'])),
    elapsed: () => clock,
    reload,
  };
}

/** Lets pending replies and timers of zero delay run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 5));
