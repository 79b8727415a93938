import { Project } from '../workspaces/workspace.model';

/**
 * A start sequence that has runners left to start. It is kept in the page's
 * session storage, which lives as long as the window's web view: it outlasts
 * a reload and a web process that died and was replaced, and is empty again
 * when the application starts anew, as the back end's shells are gone then.
 */
export interface PendingStart {
  /** The project as its start saw it. */
  project: Project;
  /** Ids of the runners not started yet, in start order. */
  runners: string[];
  /** The readiness wait under way: its runner, and when it gives up (epoch milliseconds). */
  wait: { runner: string; deadline: number } | null;
  /** A restart's bound for a terminal that the stopped command still holds (epoch milliseconds). */
  busyUntil: number | null;
}

export const PENDING_STARTS_KEY = 'quelto-pending-starts';

/** The pending start sequences by run id. Never throws: storage that is refused or full holds nothing. */
export class PendingStarts {
  constructor(private readonly storage: () => Storage = () => window.sessionStorage) {}

  all(): Map<string, PendingStart> {
    const found = new Map<string, PendingStart>();
    let stored: unknown;
    try {
      stored = JSON.parse(this.storage().getItem(PENDING_STARTS_KEY) ?? '{}');
    } catch {
      return found;
    }
    if (!isObject(stored)) return found;
    for (const [runId, record] of Object.entries(stored)) {
      if (isPendingStart(record)) found.set(runId, record);
    }
    return found;
  }

  set(runId: string, record: PendingStart): void {
    this.write(this.all().set(runId, record));
  }

  delete(runId: string): void {
    const records = this.all();
    if (records.delete(runId)) this.write(records);
  }

  private write(records: Map<string, PendingStart>): void {
    try {
      if (records.size === 0) this.storage().removeItem(PENDING_STARTS_KEY);
      else this.storage().setItem(PENDING_STARTS_KEY, JSON.stringify(Object.fromEntries(records)));
    } catch {
      // Refused or full: the sequence goes on, only a reload no longer finds it.
    }
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function isPendingStart(value: unknown): value is PendingStart {
  if (!isObject(value)) return false;
  const { project, runners, wait, busyUntil } = value;
  return (
    isObject(project) &&
    typeof project['path'] === 'string' &&
    typeof project['name'] === 'string' &&
    Array.isArray(runners) &&
    runners.every((id) => typeof id === 'string') &&
    (wait === null || (isObject(wait) && typeof wait['runner'] === 'string' && isTime(wait['deadline']))) &&
    (busyUntil === null || isTime(busyUntil))
  );
}
