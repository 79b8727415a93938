import { Injectable, signal } from '@angular/core';

/** A port handed to a run, as the back end's port book keeps it. */
export interface PortEntry {
  project_id: string;
  project_name: string;
  port: number;
  preferred: number;
  moved: boolean;
  listening: boolean;
  command: string;
}

/** The UI's copy of the port leases of running sessions. */
@Injectable({ providedIn: 'root' })
export class PortBookService {
  private readonly entries = signal<readonly PortEntry[]>([]);
  readonly leases = this.entries.asReadonly();

  leaseFor(sessionId: string): PortEntry | null {
    return this.entries().find((entry) => entry.project_id === sessionId) ?? null;
  }

  /** Preview: leases of the sample projects shown as running at start. */
  seedRunning(entries: readonly PortEntry[]): void {
    this.entries.set([...entries].sort((a, b) => a.port - b.port));
  }

  forget(sessionId: string): void {
    this.entries.update((entries) => entries.filter((entry) => entry.project_id !== sessionId));
  }

  async refresh(): Promise<void> {
    // The back end's port book joins here with the runs.
  }
}
