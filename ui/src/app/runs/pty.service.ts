import { Injectable, inject } from '@angular/core';
import { DESKTOP_HOST, HostBridge, rejectionText } from '../core/host/host-bridge';
import { EventsAdapter } from '../core/host/host-services';
import { Project, Runner } from '../workspaces/workspace.model';
import { PendingStart, PendingStarts } from './pending-starts';
import { PortBookService, PortEntry } from './port-book.service';
import { RunStateService } from './run-state.service';
import {
  belongsToProject,
  isServeCommand,
  preferredPort,
  projectRunId,
  projectRunners,
  sessionIdFor,
  sessionProject,
  startOrder,
} from './runner-rules';
import { SessionLogService } from './session-log.service';
import { SessionShellsService } from './session-shells.service';
import { TerminalTabsService } from './terminal-tabs.service';

export const READY_WAIT_MS = 45_000;
export const READY_POLL_MS = 300;
/** How long a restart waits for the interrupted command to give its terminal back. */
export const RESTART_WAIT_MS = 5_000;
export const RESTART_POLL_MS = 250;
/** A stop's bound: the back end kills a program that ignores its interrupt well before. */
export const STOP_WAIT_MS = 8_000;
/** The back end's refusal while a command runs in the session's terminal. */
export const BUSY_TEXT = 'A command is already running in this terminal';
/** Written into the tab of a run found going when the page loads; what it printed before is gone. */
export const FOUND_RUNNING_NOTE = '[Still running from before this page was loaded; its earlier output is not shown.]\r\n';

/** One start sequence of a run; a stop cancels it. */
interface StartTicket {
  cancelled: boolean;
}

interface ProjectExited {
  project_id: string;
  exit_code: number;
}

/** One run the back end has recorded and not seen end. */
interface ListedRun {
  project_id: string;
}

/**
 * Starting and stopping runs: the start sequence of a project's runners in
 * dependency order, the readiness waits, stops and restarts, and the runs a
 * page finds still going when it loads. Shells, run state and tabs are kept
 * by their own services.
 */
@Injectable({ providedIn: 'root' })
export class PtyService {
  private readonly bridge = inject(HostBridge);
  private readonly ports = inject(PortBookService);
  private readonly runs = inject(RunStateService);
  private readonly logs = inject(SessionLogService);
  private readonly shells = inject(SessionShellsService);
  private readonly tabs = inject(TerminalTabsService);

  /** Start sequences under way, by run id. */
  private readonly starts = new Map<string, StartTicket>();
  /** Sessions whose `start_project` has not been answered yet. */
  private readonly launching = new Set<string>();
  /** While the page asks for the runs still going: the sessions whose run changed meanwhile. */
  private changedWhileListing: Set<string> | null = null;
  /** Stops asked for and not yet seen through, by session id: each ends when the run's program has. */
  private readonly stopping = new Map<string, { ended: Promise<void>; end: () => void }>();
  /** Start sequences with runners left, kept where a reloaded page finds them. */
  readonly pending = new PendingStarts();

  /** Waits between readiness tests; replaced by tests. */
  sleep: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  now: () => number = () => Date.now();

  constructor() {
    if (inject(DESKTOP_HOST)) {
      inject(EventsAdapter).listen<ProjectExited>('project-exited', (payload) => this.onExited(payload));
    }
  }

  private onExited(payload: ProjectExited): void {
    this.changedWhileListing?.add(payload.project_id);
    this.ports.forget(payload.project_id);
    const stop = this.stopping.get(payload.project_id);
    // The code of a stop the user asked for (an interrupt, or a kill when the
    // program ignored it) is no failure of the project.
    if (stop) {
      this.runs.setRunning(payload.project_id, false);
      stop.end();
    } else {
      this.runs.recordExit(payload.project_id, payload.exit_code);
    }
  }

  /**
   * The runs of an earlier page load that still go on (the back end keeps
   * them across a reload): each is shown running with its tab, and its
   * output keeps coming into that tab. `projects` give the folders of the
   * sessions, for a shell that ends later. Start sequences that earlier page
   * left with runners to start (a runner waiting for its dependency) go on.
   */
  async restoreRuns(projects: readonly Project[]): Promise<void> {
    if (this.shells.preview) return;
    const changed = new Set<string>();
    this.changedWhileListing = changed;
    let listed: ListedRun[];
    try {
      [listed] = await Promise.all([this.bridge.invoke<ListedRun[]>('list_runs'), this.ports.refresh()]);
    } catch (reason) {
      this.abandonPendingStarts(reason);
      throw reason;
    } finally {
      if (this.changedWhileListing === changed) this.changedWhileListing = null;
    }
    for (const run of Array.isArray(listed) ? listed : []) {
      const sessionId = run.project_id;
      // A start, stop or end seen since the question was asked is newer than its answer.
      if (changed.has(sessionId) || this.launching.has(sessionId) || this.runs.runningProjectIds().has(sessionId)) {
        continue;
      }
      this.runs.setRunning(sessionId, true);
      this.logs.appendLog(sessionId, FOUND_RUNNING_NOTE);
      // A run of no project the page knows has no place to show a tab.
      const project = projects.find((p) => belongsToProject(sessionId, projectRunId(p)));
      if (!project) continue;
      this.shells.adoptFolder(sessionId, project.path);
      this.tabs.openTerminalTab(sessionId);
    }
    // Read only now: a stop while the runs were being listed has dropped its sequence.
    const known = new Set(projects.map((project) => projectRunId(project)));
    const resumed: PendingStart[] = [];
    for (const [runId, record] of this.pending.all()) {
      // A project the page no longer holds has no tab to go on in.
      if (known.has(runId)) resumed.push(record);
      else this.pending.delete(runId);
    }
    await Promise.all(resumed.map((record) => this.start(record.project, record.busyUntil, record)));
  }

  /**
   * Without the back end's runs a pending sequence cannot tell which of its
   * runners got started: each runner left says in its tab that it was not.
   */
  private abandonPendingStarts(reason: unknown): void {
    for (const [runId, record] of this.pending.all()) {
      this.pending.delete(runId);
      const runners = projectRunners(record.project);
      for (const runner of runners.filter((r) => record.runners.includes(r.id))) {
        this.sayNotStarted(sessionIdFor(runId, runners, runner), runner.command, reason);
      }
    }
  }

  async openProjectShell(project: Project): Promise<void> {
    const runId = projectRunId(project);
    const existing = this.tabs.firstTabOf(runId);
    if (existing !== undefined) {
      this.tabs.openTerminalTab(existing);
      return;
    }
    await this.shells.ensureShell({ ...project, id: runId });
    this.tabs.openTerminalTab(runId);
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

  /**
   * The start sequence of a project's runners; `resumed` is one that an
   * earlier load of the page left with runners to start.
   */
  private async start(project: Project, busyUntil: number | null, resumed?: PendingStart): Promise<void> {
    const runId = projectRunId(project);
    if (this.starts.has(runId)) return;
    const ticket: StartTicket = { cancelled: false };
    this.starts.set(runId, ticket);
    const runners = projectRunners(project);
    const order = startOrder(runners).filter((runner) => !resumed || resumed.runners.includes(runner.id));
    // The preview's shells die with the page: nothing is left to go on with.
    const keep = !this.shells.preview;
    let record: PendingStart = resumed ?? { project, runners: order.map((runner) => runner.id), wait: null, busyUntil };
    const save = (next: PendingStart) => {
      record = next;
      if (keep && !ticket.cancelled) this.pending.set(runId, record);
    };
    save(record);
    const done = (runner: Runner) => save({ ...record, runners: record.runners.filter((id) => id !== runner.id), wait: null });
    try {
      const byId = new Map(runners.map((runner) => [runner.id, runner]));
      for (const runner of order) {
        const sessionId = sessionIdFor(runId, runners, runner);
        // Its start was on its way when the earlier page went: the back end has it.
        if (resumed && this.runs.runningProjectIds().has(sessionId)) {
          done(runner);
          continue;
        }
        const session = sessionProject(project, sessionId, runner.command);
        const dependency = runner.waitsFor ? byId.get(runner.waitsFor) : undefined;
        if (dependency) {
          const dependencyId = sessionIdFor(runId, runners, dependency);
          const deadline = record.wait?.runner === runner.id ? record.wait.deadline : this.now() + READY_WAIT_MS;
          save({ ...record, wait: { runner: runner.id, deadline } });
          const ready = await this.reportFailure(session, ticket, async () => {
            await this.shells.ensureShell(session);
            if (ticket.cancelled) return false;
            this.tabs.openTerminalTab(sessionId);
            return this.waitUntilReady(dependencyId, dependency.command, sessionId, ticket, deadline);
          });
          if (ticket.cancelled) return;
          if (!ready) {
            done(runner);
            continue;
          }
        }
        await this.launch(session, ticket, record.busyUntil);
        if (ticket.cancelled) return;
        done(runner);
      }
    } finally {
      if (this.starts.get(runId) === ticket) {
        this.starts.delete(runId);
        this.pending.delete(runId);
      }
    }
  }

  async startSession(session: Project): Promise<void> {
    await this.launch(session, { cancelled: false }, null);
  }

  private async launch(session: Project, ticket: StartTicket, busyUntil: number | null): Promise<void> {
    this.runs.forgetExit(session.id);
    const entry = await this.reportFailure(session, ticket, async () => {
      await this.shells.ensureShell(session);
      await this.shells.firstPrompt(session.id);
      if (ticket.cancelled) return null;
      this.launching.add(session.id);
      try {
        return await this.requestStart(session, ticket, busyUntil);
      } finally {
        this.launching.delete(session.id);
      }
    });
    // A stop that came while the start was on its way has interrupted it already.
    if (entry === null || ticket.cancelled) return;
    this.changedWhileListing?.add(session.id);
    if (isServeCommand(session.default_command)) this.ports.remember(entry);
    this.runs.setRunning(session.id, true);
    this.tabs.openTerminalTab(session.id);
  }

  /**
   * Runs one step of a session's start. A failure, whatever its text (a
   * folder that is gone, a busy terminal, the back end's refusal), is shown
   * in the terminal the command would have run in, and still reaches the
   * caller. A start the user has stopped meanwhile shows nothing.
   */
  private async reportFailure<T>(session: Project, ticket: StartTicket, step: () => Promise<T>): Promise<T> {
    try {
      return await step();
    } catch (reason) {
      if (!ticket.cancelled) this.sayNotStarted(session.id, session.default_command, reason);
      throw reason;
    }
  }

  private sayNotStarted(sessionId: string, command: string, reason: unknown): void {
    this.logs.appendLog(sessionId, `\r\n[${command} was not started: ${rejectionText(reason)}]\r\n`);
    this.tabs.openTerminalTab(sessionId);
  }

  /** The port entry of the started command; null when a stop cancelled the start first. */
  private async requestStart(session: Project, ticket: StartTicket, busyUntil: number | null): Promise<PortEntry | null> {
    const preview = this.shells.preview;
    for (;;) {
      // Readiness counts only what the session prints from this start on.
      this.logs.markStart(session.id);
      try {
        if (preview) {
          if (preview.isBusy(session.id)) throw BUSY_TEXT;
          const entry = this.ports.claimLocal(session);
          preview.type(session.id, entry.command);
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

  /**
   * Waits until the dependency listens on its port or prints a readiness
   * phrase, at the latest until the deadline. A dependency whose run has
   * ended, or never started, will not get ready: the wait stops at once and
   * says why.
   */
  async waitUntilReady(
    dependencyId: string,
    dependencyCommand: string,
    waiterId: string,
    ticket: StartTicket = { cancelled: false },
    deadline = this.now() + READY_WAIT_MS,
  ): Promise<boolean> {
    this.logs.appendLog(waiterId, `Waiting for ${dependencyCommand} to be ready…\r\n`);
    while (this.now() < deadline) {
      await this.ports.refresh();
      if (ticket.cancelled) return false;
      if (this.ports.leaseFor(dependencyId)?.listening || this.logs.looksReady(dependencyId)) return true;
      if (!this.runs.isSessionRunning(dependencyId) && !this.launching.has(dependencyId)) {
        const code = this.runs.exitCode(dependencyId);
        const why = code === null ? 'is not running' : `ended with exit code ${code}`;
        this.logs.appendLog(waiterId, `\r\nStopped waiting: ${dependencyCommand} ${why}.\r\n`);
        return false;
      }
      await this.sleep(READY_POLL_MS);
      if (ticket.cancelled) return false;
    }
    // On a line of its own: the waiter's shell has printed its prompt meanwhile.
    this.logs.appendLog(waiterId, `\r\nTimed out waiting for ${dependencyCommand}.\r\n`);
    return false;
  }

  /**
   * Stops the project's run: its live sessions and any whose start is on its
   * way, else the run id alone (the back end leaves a terminal without a run
   * of its own alone). A start sequence still going (a readiness wait) is
   * cancelled.
   */
  async stopProject(project: Pick<Project, 'path'>): Promise<void> {
    const runId = projectRunId(project);
    const ticket = this.starts.get(runId);
    if (ticket) {
      ticket.cancelled = true;
      this.starts.delete(runId);
    }
    // Also one that a reloaded page has not taken up yet.
    this.pending.delete(runId);
    const live = new Set([...this.runs.runningSessionsOf(runId), ...this.launching]);
    const sessions = [...live].filter((id) => belongsToProject(id, runId));
    for (const sessionId of sessions.length > 0 ? sessions : [runId]) await this.stopSession(sessionId);
    this.runs.forgetRunExits(runId);
    this.tabs.closeRunTabs(runId);
  }

  /**
   * Stops a session's run. The back end keeps a run, with its port, until its
   * program has ended and then sends its exit; so the run is shown running
   * until then, and a restart starts only after it. A session the back end no
   * longer lists has ended already.
   */
  async stopSession(sessionId: string): Promise<void> {
    this.changedWhileListing?.add(sessionId);
    if (this.shells.preview) {
      this.shells.preview.interrupt(sessionId);
    } else {
      let stop = this.stopping.get(sessionId);
      if (!stop) {
        let end = () => {};
        const ended = new Promise<void>((resolve) => (end = resolve));
        stop = { ended, end };
        this.stopping.set(sessionId, stop);
      }
      try {
        await this.bridge.invoke('stop_project', { projectId: sessionId });
        const listed = await this.bridge.invoke<ListedRun[]>('list_runs').catch(() => []);
        if (this.stopping.get(sessionId) === stop && Array.isArray(listed) && listed.some((run) => run.project_id === sessionId)) {
          await Promise.race([stop.ended, this.sleep(STOP_WAIT_MS)]);
        }
      } finally {
        if (this.stopping.get(sessionId) === stop) this.stopping.delete(sessionId);
      }
    }
    this.ports.forget(sessionId);
    this.runs.setRunning(sessionId, false);
  }

  /** Closes a tab; a session that runs is stopped first. */
  async closeTerminalTab(sessionId: string): Promise<void> {
    if (this.runs.runningProjectIds().has(sessionId)) await this.stopSession(sessionId);
    this.tabs.removeTerminalTab(sessionId);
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
      if (this.runs.isSessionRunning(runId) || this.starts.has(runId)) await this.stopProject(project);
      else this.tabs.closeProjectTerminals(project);
    }
  }
}

function isBusyRefusal(reason: unknown): boolean {
  return rejectionText(reason).startsWith(BUSY_TEXT);
}
