import { Injectable, computed, inject, signal } from '@angular/core';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { EventsAdapter } from '../core/host/host-services';
import { Project } from '../workspaces/workspace.model';
import { PortBookService, PortEntry } from './port-book.service';
import { PreviewShells } from './preview-shell';
import {
  belongsToProject,
  isFailureExit,
  isServeCommand,
  preferredPort,
  projectRunners,
  sessionIdFor,
  sessionProject,
  startOrder,
} from './runner-rules';
import { LogListener, SessionLogs } from './session-logs';

export const READY_WAIT_MS = 45_000;
export const READY_POLL_MS = 300;

interface PtyOutput {
  project_id: string;
  data: string;
}

interface ProjectExited {
  project_id: string;
  exit_code: number;
}

/**
 * Run sessions and terminal tabs, all keyed by session id and kept in memory
 * only. Inside the desktop host every operation is a back-end command; in the
 * browser preview the fake shell and the local port choice answer instead.
 */
@Injectable({ providedIn: 'root' })
export class PtyService {
  private readonly bridge = inject(HostBridge);
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly ports = inject(PortBookService);
  private readonly logs = new SessionLogs();
  private readonly preview: PreviewShells | null;

  private readonly runningSet = signal<ReadonlySet<string>>(new Set());
  private readonly exits = signal<ReadonlyMap<string, number>>(new Map());
  private readonly tabs = signal<readonly string[]>([]);
  private readonly activeTab = signal<string | null>(null);
  private readonly minimized = signal(false);

  readonly runningProjectIds = this.runningSet.asReadonly();
  readonly exitCodes = this.exits.asReadonly();
  readonly openTerminalProjectIds = this.tabs.asReadonly();
  readonly activeTabProjectId = this.activeTab.asReadonly();
  readonly terminalMinimized = this.minimized.asReadonly();
  readonly anyTerminalOpen = computed(() => this.tabs().length > 0);

  /** Waits between readiness tests; replaced by tests. */
  sleep: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  now: () => number = () => Date.now();

  constructor() {
    if (this.desktop) {
      const events = inject(EventsAdapter);
      // A terminal that falls behind answers a promise, and the host waits for it before sending more.
      events.listen<PtyOutput>('pty-output', (payload) => this.appendLog(payload.project_id, payload.data));
      events.listen<ProjectExited>('project-exited', (payload) => this.onExited(payload));
      this.preview = null;
    } else {
      this.preview = new PreviewShells({
        output: (id, text) => this.appendLog(id, text),
        isRunning: (id) => this.runningSet().has(id),
        setRunning: (id, on) => this.setRunning(id, on),
        leaseOf: (id) => this.ports.leaseFor(id),
        forgetLease: (id) => this.ports.forget(id),
        markListening: (id) => this.ports.markListening(id),
      });
    }
  }

  // --- logs -------------------------------------------------------------

  appendLog(sessionId: string, text: string): Promise<void> | undefined {
    return this.logs.append(sessionId, String(text ?? ''));
  }

  /** The session's whole output since the page loaded. */
  logText(sessionId: string): string {
    return this.logs.text(sessionId);
  }

  logLength(sessionId: string): number {
    return this.logs.length(sessionId);
  }

  /** Hands every later chunk of the session's output to the listener until the returned function is called. */
  listenToLog(sessionId: string, listener: LogListener): () => void {
    return this.logs.listen(sessionId, listener);
  }

  // --- running state ----------------------------------------------------

  setRunning(sessionId: string, on: boolean): void {
    const set = this.runningSet();
    if (set.has(sessionId) === on) return;
    const next = new Set(set);
    if (on) next.add(sessionId);
    else next.delete(sessionId);
    this.runningSet.set(next);
  }

  isProjectRunning(id: string): boolean {
    for (const session of this.runningSet()) if (belongsToProject(session, id)) return true;
    return false;
  }

  failedExit(projectId: string): number | null {
    if (this.isProjectRunning(projectId)) return null;
    for (const [session, code] of this.exits()) {
      if (belongsToProject(session, projectId) && isFailureExit(code)) return code;
    }
    return null;
  }

  forgetExit(sessionId: string): void {
    if (!this.exits().has(sessionId)) return;
    const next = new Map(this.exits());
    next.delete(sessionId);
    this.exits.set(next);
  }

  /** Preview: shows the sample projects as running. */
  seedRunning(sessionIds: readonly string[]): void {
    this.runningSet.set(new Set([...this.runningSet(), ...sessionIds]));
  }

  private onExited(payload: ProjectExited): void {
    this.ports.forget(payload.project_id);
    this.setRunning(payload.project_id, false);
    this.exits.set(new Map(this.exits()).set(payload.project_id, payload.exit_code));
  }

  // --- shells and runs ----------------------------------------------------

  async ensureShell(project: Project): Promise<void> {
    if (this.preview) {
      this.preview.open({ ...project, preferred: preferredPort(project) });
      return;
    }
    await this.bridge.invoke('open_shell', { projectId: project.id, path: project.path });
  }

  async openProjectShell(project: Project): Promise<void> {
    const existing = this.tabs().find((id) => belongsToProject(id, project.id));
    if (existing !== undefined) {
      this.openTerminalTab(existing);
      return;
    }
    await this.ensureShell(project);
    this.openTerminalTab(project.id);
  }

  async startProject(project: Project): Promise<void> {
    const runners = projectRunners(project);
    const byId = new Map(runners.map((runner) => [runner.id, runner]));
    for (const runner of startOrder(runners)) {
      const sessionId = sessionIdFor(project.id, runners, runner);
      const session = sessionProject(project, sessionId, runner.command);
      const dependency = runner.waitsFor ? byId.get(runner.waitsFor) : undefined;
      if (dependency) {
        await this.ensureShell(session);
        this.openTerminalTab(sessionId);
        const ready = await this.waitUntilReady(
          sessionIdFor(project.id, runners, dependency),
          dependency.command,
          sessionId,
        );
        if (!ready) continue;
      }
      await this.startSession(session);
    }
  }

  async startSession(session: Project): Promise<void> {
    this.forgetExit(session.id);
    await this.ensureShell(session);
    let entry: PortEntry;
    if (this.preview) {
      entry = this.ports.claimLocal(session);
      this.preview.type(session.id, entry.command);
    } else {
      entry = await this.bridge.invoke<PortEntry>('start_project', {
        projectId: session.id,
        projectName: session.name,
        projectType: session.project_type,
        command: session.default_command,
        path: session.path,
        preferred: preferredPort(session),
      });
      if (isServeCommand(session.default_command)) this.ports.remember(entry);
    }
    this.setRunning(session.id, true);
    this.openTerminalTab(session.id);
  }

  async waitUntilReady(dependencyId: string, dependencyCommand: string, waiterId: string): Promise<boolean> {
    this.appendLog(waiterId, `Waiting for ${dependencyCommand} to be ready…\r\n`);
    const deadline = this.now() + READY_WAIT_MS;
    while (this.now() < deadline) {
      await this.ports.refresh();
      if (this.ports.leaseFor(dependencyId)?.listening || this.logs.looksReady(dependencyId)) return true;
      await this.sleep(READY_POLL_MS);
    }
    this.appendLog(waiterId, `Timed out waiting for ${dependencyCommand}.\r\n`);
    return false;
  }

  async stopProject(projectId: string): Promise<void> {
    const running = [...this.runningSet()].filter((id) => belongsToProject(id, projectId));
    for (const sessionId of running.length > 0 ? running : [projectId]) await this.stopSession(sessionId);
    const exits = [...this.exits().keys()].filter((id) => belongsToProject(id, projectId));
    if (exits.length > 0) {
      const next = new Map(this.exits());
      for (const id of exits) next.delete(id);
      this.exits.set(next);
    }
    this.closeTabsForProject(projectId);
  }

  async stopSession(sessionId: string): Promise<void> {
    if (this.preview) this.preview.interrupt(sessionId);
    else await this.bridge.invoke('stop_project', { projectId: sessionId });
    this.ports.forget(sessionId);
    this.setRunning(sessionId, false);
  }

  async sendInput(sessionId: string, data: string): Promise<void> {
    if (this.preview) {
      this.preview.input(sessionId, data);
      return;
    }
    await this.bridge.invoke('write_to_pty', { projectId: sessionId, data });
  }

  async resizeTerminal(sessionId: string, cols: number, rows: number): Promise<void> {
    if (this.preview) return;
    await this.bridge.invoke('resize_pty', { projectId: sessionId, cols, rows });
  }

  // --- tabs and dock ------------------------------------------------------

  openTerminalTab(sessionId: string): void {
    if (!this.tabs().includes(sessionId)) this.tabs.set([...this.tabs(), sessionId]);
    this.activeTab.set(sessionId);
    this.minimized.set(false);
  }

  selectTab(sessionId: string): void {
    this.activeTab.set(sessionId);
  }

  async closeTerminalTab(sessionId: string): Promise<void> {
    if (this.runningSet().has(sessionId)) await this.stopSession(sessionId);
    this.removeTerminalTab(sessionId);
  }

  removeTerminalTab(sessionId: string): void {
    this.dropTabs((id) => id === sessionId);
  }

  closeTabsForProject(projectId: string): void {
    this.dropTabs((id) => belongsToProject(id, projectId));
  }

  closeProjectTerminals(projectId: string): void {
    this.closeTabsForProject(projectId);
  }

  reorderTerminalTabs(fromId: string, toId: string): void {
    const tabs = [...this.tabs()];
    const from = tabs.indexOf(fromId);
    const to = tabs.indexOf(toId);
    if (fromId === toId || from < 0 || to < 0) return;
    tabs.splice(from, 1);
    tabs.splice(to, 0, fromId);
    this.tabs.set(tabs);
  }

  minimizeTerminal(): void {
    this.minimized.set(true);
  }

  showTerminal(): void {
    this.minimized.set(false);
  }

  toggleTerminalDock(): void {
    if (this.tabs().length > 0) this.minimized.update((value) => !value);
  }

  private dropTabs(drop: (id: string) => boolean): void {
    const tabs = this.tabs();
    const kept = tabs.filter((id) => !drop(id));
    if (kept.length === tabs.length) return;
    this.tabs.set(kept);
    const active = this.activeTab();
    if (active !== null && !kept.includes(active)) this.activeTab.set(kept.at(-1) ?? null);
    if (kept.length === 0) this.minimized.set(false);
  }
}
