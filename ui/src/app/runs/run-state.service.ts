import { Injectable, signal } from '@angular/core';
import { Project } from '../workspaces/workspace.model';
import { belongsToProject, isFailureExit, projectRunId } from './runner-rules';

/**
 * Which sessions run and how the last run of each ended, keyed by session id
 * and kept in memory only. Each change replaces the set or map with a new one.
 */
@Injectable({ providedIn: 'root' })
export class RunStateService {
  private readonly running = signal<ReadonlySet<string>>(new Set());
  private readonly exits = signal<ReadonlyMap<string, number>>(new Map());

  readonly runningProjectIds = this.running.asReadonly();
  readonly exitCodes = this.exits.asReadonly();

  setRunning(sessionId: string, on: boolean): void {
    const set = this.running();
    if (set.has(sessionId) === on) return;
    const next = new Set(set);
    if (on) next.add(sessionId);
    else next.delete(sessionId);
    this.running.set(next);
  }

  /** Whether any session of the project's run is live, in whichever workspace it was started. */
  isProjectRunning(project: Pick<Project, 'path'>): boolean {
    return this.isSessionRunning(projectRunId(project));
  }

  /** Asked with a run id it answers for all the run's sessions, with a session id for that session. */
  isSessionRunning(id: string): boolean {
    for (const session of this.running()) if (belongsToProject(session, id)) return true;
    return false;
  }

  /** The live sessions of the run, in the order they started. */
  runningSessionsOf(runId: string): string[] {
    return [...this.running()].filter((id) => belongsToProject(id, runId));
  }

  failedExit(project: Pick<Project, 'path'>): number | null {
    const runId = projectRunId(project);
    if (this.isSessionRunning(runId)) return null;
    for (const [session, code] of this.exits()) {
      if (belongsToProject(session, runId) && isFailureExit(code)) return code;
    }
    return null;
  }

  exitCode(sessionId: string): number | null {
    return this.exits().get(sessionId) ?? null;
  }

  /** The session's run has ended with the code. */
  recordExit(sessionId: string, code: number): void {
    this.setRunning(sessionId, false);
    this.exits.set(new Map(this.exits()).set(sessionId, code));
  }

  forgetExit(sessionId: string): void {
    this.forgetExits((id) => id === sessionId);
  }

  /** Forgets the exit codes of every session of the run. */
  forgetRunExits(runId: string): void {
    this.forgetExits((id) => belongsToProject(id, runId));
  }

  /** Preview, and a page that finds runs still going: shows the sessions as running. */
  seedRunning(sessionIds: readonly string[]): void {
    this.running.set(new Set([...this.running(), ...sessionIds]));
  }

  private forgetExits(drop: (id: string) => boolean): void {
    const dropped = [...this.exits().keys()].filter(drop);
    if (dropped.length === 0) return;
    const next = new Map(this.exits());
    for (const id of dropped) next.delete(id);
    this.exits.set(next);
  }
}
