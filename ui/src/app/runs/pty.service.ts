import { Injectable, computed, inject, signal } from '@angular/core';
import { DESKTOP_HOST, HostBridge, rejectionText } from '../core/host/host-bridge';
import { EventsAdapter } from '../core/host/host-services';
import { Project } from '../workspaces/workspace.model';
import { PortBookService, PortEntry } from './port-book.service';
import { PreviewShells } from './preview-shell';
import {
  belongsToProject,
  isFailureExit,
  isServeCommand,
  preferredPort,
  projectRunId,
  projectRunners,
  sessionIdFor,
  sessionProject,
  startOrder,
} from './runner-rules';
import { LogListener, SessionLogs } from './session-logs';

export const READY_WAIT_MS = 45_000;
export const READY_POLL_MS = 300;
/** How long a restart waits for the interrupted command to give its terminal back. */
export const RESTART_WAIT_MS = 5_000;
export const RESTART_POLL_MS = 250;
/** How long input to a new shell is held back for its first prompt. */
export const PROMPT_WAIT_MS = 2_000;
export const PROMPT_SETTLE_MS = 30;
/** The back end's refusal while a command runs in the session's terminal. */
export const BUSY_TEXT = 'A command is already running in this terminal';

/** One start sequence of a run; a stop cancels it. */
interface StartTicket {
  cancelled: boolean;
}

interface PtyOutput {
  project_id: string;
  data: string;
}

interface ProjectExited {
  project_id: string;
  exit_code: number;
}

/** The shell of a session has ended (`exit`, or killed); its terminal has no shell until it is opened again. */
interface PtyExited {
  project_id: string;
}

/** The back end's answer to input for a session whose shell has ended. */
export const SHELL_ENDED_TEXT = 'The shell of this terminal has ended';
export const SHELL_ENDED_NOTE = '\r\n[The shell has ended. Press any key to start a new one.]\r\n';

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
  /** Start sequences under way, by run id. */
  private readonly starts = new Map<string, StartTicket>();
  /** Sessions whose `start_project` has not been answered yet. */
  private readonly launching = new Set<string>();
  /** New shells that have not printed their first prompt yet. */
  private readonly prompts = new Map<string, Promise<void>>();
  /** The folder of every session this page opened, to open a new shell after one ends. */
  private readonly folders = new Map<string, string>();
  private readonly ended = signal<ReadonlySet<string>>(new Set());
  /** Sessions whose shell has ended and not been opened again. */
  readonly endedShells = this.ended.asReadonly();
  private readonly reopening = new Map<string, Promise<void>>();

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
      events.listen<PtyOutput>('pty-output', (payload) => this.appendLog(payload.project_id, payload.data));
      events.listen<ProjectExited>('project-exited', (payload) => this.onExited(payload));
      events.listen<PtyExited>('pty-exited', (payload) => this.onShellEnded(payload.project_id));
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

  appendLog(sessionId: string, text: string): void {
    this.logs.append(sessionId, String(text ?? ''));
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

  /** Whether any session of the project's run is live, in whichever workspace it was started. */
  isProjectRunning(project: Pick<Project, 'path'>): boolean {
    return this.isSessionRunning(projectRunId(project));
  }

  /** Asked with a run id it answers for all the run's sessions, with a session id for that session. */
  isSessionRunning(id: string): boolean {
    for (const session of this.runningSet()) if (belongsToProject(session, id)) return true;
    return false;
  }

  failedExit(project: Pick<Project, 'path'>): number | null {
    const runId = projectRunId(project);
    if (this.isSessionRunning(runId)) return null;
    for (const [session, code] of this.exits()) {
      if (belongsToProject(session, runId) && isFailureExit(code)) return code;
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

  private onShellEnded(sessionId: string): void {
    if (this.ended().has(sessionId)) return;
    this.ended.set(new Set(this.ended()).add(sessionId));
    this.appendLog(sessionId, SHELL_ENDED_NOTE);
  }

  isShellEnded(sessionId: string): boolean {
    return this.ended().has(sessionId);
  }

  // --- shells and runs ----------------------------------------------------

  async ensureShell(project: Project): Promise<void> {
    if (this.preview) {
      this.preview.open({ ...project, preferred: preferredPort(project) });
      return;
    }
    await this.openShell(project.id, project.path);
  }

  private async openShell(sessionId: string, path: string): Promise<void> {
    // The back end opens a new shell in place of one that has ended.
    const before = this.logs.length(sessionId);
    const fresh = before === 0 || this.ended().has(sessionId);
    await this.bridge.invoke('open_shell', { projectId: sessionId, path });
    this.folders.set(sessionId, path);
    if (this.ended().has(sessionId)) {
      const next = new Set(this.ended());
      next.delete(sessionId);
      this.ended.set(next);
    }
    // Output that came with the answer is the new shell's prompt already.
    if (fresh && this.logs.length(sessionId) === before) this.holdForPrompt(sessionId);
  }

  /**
   * A shell that has printed nothing yet is most likely still starting: what
   * reaches it before its first prompt is echoed by the terminal and then
   * again by the prompt's line editor. Input and start commands for it wait
   * for its first output, within a bound (a quiet shell of an earlier page
   * load prints nothing until it is typed into).
   */
  private holdForPrompt(sessionId: string): void {
    if (this.prompts.has(sessionId)) return;
    let unlisten: (() => void) | null = null;
    const stopListening = () => {
      unlisten?.();
      unlisten = null;
    };
    const prompt = new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, PROMPT_WAIT_MS);
      // The line editor takes the terminal over right after its first output.
      unlisten = this.logs.listen(sessionId, () => {
        stopListening();
        clearTimeout(timer);
        setTimeout(resolve, PROMPT_SETTLE_MS);
      });
    }).then(() => {
      stopListening();
      if (this.prompts.get(sessionId) === prompt) this.prompts.delete(sessionId);
    });
    this.prompts.set(sessionId, prompt);
  }

  async openProjectShell(project: Project): Promise<void> {
    const runId = projectRunId(project);
    const existing = this.tabs().find((id) => belongsToProject(id, runId));
    if (existing !== undefined) {
      this.openTerminalTab(existing);
      return;
    }
    await this.ensureShell({ ...project, id: runId });
    this.openTerminalTab(runId);
  }

  /** Starts every runner in order; a second start of a run whose start is still under way is ignored. */
  async startProject(project: Project): Promise<void> {
    await this.start(project, null);
  }

  /**
   * Stop, then start again. The start waits, within a bound, while the back
   * end reports the interrupted command still running, so a server gives its
   * port back before the new one asks for it. Like a second start, it is
   * ignored while a start of the run is under way.
   */
  async restartProject(project: Project): Promise<void> {
    if (this.starts.has(projectRunId(project))) return;
    await this.stopProject(project);
    await this.start(project, this.now() + RESTART_WAIT_MS);
  }

  private async start(project: Project, busyUntil: number | null): Promise<void> {
    const runId = projectRunId(project);
    if (this.starts.has(runId)) return;
    const ticket: StartTicket = { cancelled: false };
    this.starts.set(runId, ticket);
    try {
      const runners = projectRunners(project);
      const byId = new Map(runners.map((runner) => [runner.id, runner]));
      for (const runner of startOrder(runners)) {
        const sessionId = sessionIdFor(runId, runners, runner);
        const session = sessionProject(project, sessionId, runner.command);
        const dependency = runner.waitsFor ? byId.get(runner.waitsFor) : undefined;
        if (dependency) {
          await this.ensureShell(session);
          if (ticket.cancelled) return;
          this.openTerminalTab(sessionId);
          const dependencyId = sessionIdFor(runId, runners, dependency);
          const ready = await this.waitUntilReady(dependencyId, dependency.command, sessionId, ticket);
          if (ticket.cancelled) return;
          if (!ready) continue;
        }
        await this.launch(session, ticket, busyUntil);
        if (ticket.cancelled) return;
      }
    } finally {
      if (this.starts.get(runId) === ticket) this.starts.delete(runId);
    }
  }

  async startSession(session: Project): Promise<void> {
    await this.launch(session, { cancelled: false }, null);
  }

  private async launch(session: Project, ticket: StartTicket, busyUntil: number | null): Promise<void> {
    this.forgetExit(session.id);
    await this.ensureShell(session);
    await this.prompts.get(session.id);
    if (ticket.cancelled) return;
    let entry: PortEntry | null;
    this.launching.add(session.id);
    try {
      entry = await this.requestStart(session, ticket, busyUntil);
    } catch (reason) {
      // The refusal belongs in the terminal the command would have run in.
      this.appendLog(session.id, `\r\n[${session.default_command} was not started: ${rejectionText(reason)}]\r\n`);
      this.openTerminalTab(session.id);
      throw reason;
    } finally {
      this.launching.delete(session.id);
    }
    // A stop that came while the start was on its way has interrupted it already.
    if (entry === null || ticket.cancelled) return;
    if (isServeCommand(session.default_command)) this.ports.remember(entry);
    this.setRunning(session.id, true);
    this.openTerminalTab(session.id);
  }

  /** The port entry of the started command; null when a stop cancelled the start first. */
  private async requestStart(session: Project, ticket: StartTicket, busyUntil: number | null): Promise<PortEntry | null> {
    for (;;) {
      // Readiness counts only what the session prints from this start on.
      this.logs.markStart(session.id);
      try {
        if (this.preview) {
          if (this.preview.isBusy(session.id)) throw BUSY_TEXT;
          const entry = this.ports.claimLocal(session);
          this.preview.type(session.id, entry.command);
          return entry;
        }
        return await this.bridge.invoke<PortEntry>('start_project', {
          projectId: session.id,
          projectName: session.name,
          projectType: session.project_type,
          command: session.default_command,
          path: session.path,
          preferred: preferredPort(session),
        });
      } catch (reason) {
        if (busyUntil === null || !isBusyRefusal(reason) || this.now() >= busyUntil) throw reason;
      }
      await this.sleep(RESTART_POLL_MS);
      if (ticket.cancelled) return null;
    }
  }

  async waitUntilReady(
    dependencyId: string,
    dependencyCommand: string,
    waiterId: string,
    ticket: StartTicket = { cancelled: false },
  ): Promise<boolean> {
    this.appendLog(waiterId, `Waiting for ${dependencyCommand} to be ready…\r\n`);
    const deadline = this.now() + READY_WAIT_MS;
    while (this.now() < deadline) {
      await this.ports.refresh();
      if (ticket.cancelled) return false;
      if (this.ports.leaseFor(dependencyId)?.listening || this.logs.looksReady(dependencyId)) return true;
      await this.sleep(READY_POLL_MS);
      if (ticket.cancelled) return false;
    }
    this.appendLog(waiterId, `Timed out waiting for ${dependencyCommand}.\r\n`);
    return false;
  }

  /**
   * Stops the project's run: its live sessions and any whose start is on its
   * way, else the run id alone (after a page reload the UI knows of no run,
   * and the back end leaves a terminal without a run of its own alone).
   * A start sequence still going (a readiness wait) is cancelled.
   */
  async stopProject(project: Pick<Project, 'path'>): Promise<void> {
    const runId = projectRunId(project);
    const ticket = this.starts.get(runId);
    if (ticket) {
      ticket.cancelled = true;
      this.starts.delete(runId);
    }
    const live = new Set([...this.runningSet(), ...this.launching]);
    const sessions = [...live].filter((id) => belongsToProject(id, runId));
    for (const sessionId of sessions.length > 0 ? sessions : [runId]) await this.stopSession(sessionId);
    const exits = [...this.exits().keys()].filter((id) => belongsToProject(id, runId));
    if (exits.length > 0) {
      const next = new Map(this.exits());
      for (const id of exits) next.delete(id);
      this.exits.set(next);
    }
    this.dropTabs((id) => belongsToProject(id, runId));
  }

  async stopSession(sessionId: string): Promise<void> {
    if (this.preview) this.preview.interrupt(sessionId);
    else await this.bridge.invoke('stop_project', { projectId: sessionId });
    this.ports.forget(sessionId);
    this.setRunning(sessionId, false);
  }

  /**
   * Lets go of removed projects (a removed project, a deleted workspace). A
   * run that a remaining project still holds (the same folder in another
   * workspace) keeps running with its tabs; the others are stopped when they
   * run, else only their tabs close.
   */
  async releaseProjects(removed: readonly Project[], remaining: readonly Project[]): Promise<void> {
    const held = new Set(remaining.map((project) => projectRunId(project)));
    const released = new Set<string>();
    for (const project of removed) {
      const runId = projectRunId(project);
      if (held.has(runId) || released.has(runId)) continue;
      released.add(runId);
      if (this.isSessionRunning(runId) || this.starts.has(runId)) await this.stopProject(project);
      else this.closeProjectTerminals(project);
    }
  }

  async sendInput(sessionId: string, data: string): Promise<void> {
    if (this.preview) {
      this.preview.input(sessionId, data);
      return;
    }
    const reopening = this.reopening.get(sessionId);
    if (reopening) {
      await reopening;
    } else if (this.ended().has(sessionId) && this.folders.has(sessionId)) {
      // The key that finds the shell ended starts a new one, as its note says.
      await this.reopenShell(sessionId, this.folders.get(sessionId) ?? '');
      return;
    }
    const prompt = this.prompts.get(sessionId);
    if (prompt) await prompt;
    try {
      await this.bridge.invoke('write_to_pty', { projectId: sessionId, data });
    } catch (reason) {
      if (rejectionText(reason) !== SHELL_ENDED_TEXT) throw reason;
      this.onShellEnded(sessionId);
    }
  }

  private async reopenShell(sessionId: string, path: string): Promise<void> {
    const opened = this.openShell(sessionId, path);
    this.reopening.set(sessionId, opened.catch(() => undefined));
    try {
      await opened;
    } finally {
      this.reopening.delete(sessionId);
    }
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

  closeTabsForProject(project: Pick<Project, 'path'>): void {
    const runId = projectRunId(project);
    this.dropTabs((id) => belongsToProject(id, runId));
  }

  closeProjectTerminals(project: Pick<Project, 'path'>): void {
    this.closeTabsForProject(project);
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

function isBusyRefusal(reason: unknown): boolean {
  return rejectionText(reason).startsWith(BUSY_TEXT);
}
