import { Injectable, inject, signal } from '@angular/core';
import { DESKTOP_HOST, HostBridge } from '../core/host/host-bridge';
import { Project } from '../workspaces/workspace.model';
import { chooseLocalPort, rewritePort } from './preview-ports';
import { isServeCommand, preferredPort } from './runner-rules';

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

function byPort(entries: readonly PortEntry[]): PortEntry[] {
  return [...entries].sort((a, b) => a.port - b.port);
}

/** The UI's copy of the port leases of running sessions, one per session id. */
@Injectable({ providedIn: 'root' })
export class PortBookService {
  private readonly bridge = inject(HostBridge);
  private readonly desktop = inject(DESKTOP_HOST);
  private readonly entries = signal<readonly PortEntry[]>([]);
  readonly leases = this.entries.asReadonly();

  leaseFor(sessionId: string): PortEntry | null {
    return this.entries().find((entry) => entry.project_id === sessionId) ?? null;
  }

  remember(entry: PortEntry): void {
    this.entries.update((entries) => byPort([...entries.filter((e) => e.project_id !== entry.project_id), entry]));
  }

  forget(sessionId: string): void {
    if (!this.leaseFor(sessionId)) return;
    this.entries.update((entries) => entries.filter((entry) => entry.project_id !== sessionId));
  }

  /** Takes the back end's whole port book; a failure leaves the list as it was. */
  async refresh(): Promise<void> {
    if (!this.desktop) return;
    const reply = await this.bridge.invoke<PortEntry[]>('list_ports');
    this.entries.set(byPort(Array.isArray(reply) ? reply : []));
  }

  /** Preview: leases of the sample projects shown as running at start. */
  seedRunning(entries: readonly PortEntry[]): void {
    this.entries.set(byPort(entries));
  }

  /**
   * Preview: books a port for the session project by the UI's own rules and
   * answers the entry a start would; a command that serves nothing keeps the
   * preferred port and is not booked.
   */
  claimLocal(session: Project): PortEntry {
    const command = session.default_command;
    const preferred = preferredPort(session);
    const entry: PortEntry = {
      project_id: session.id,
      project_name: session.name,
      port: preferred,
      preferred,
      moved: false,
      listening: false,
      command,
    };
    if (!isServeCommand(command)) return entry;
    const held = new Set(this.entries().filter((e) => e.project_id !== session.id).map((e) => e.port));
    const port = chooseLocalPort(preferred, held);
    const moved = port !== preferred;
    const claimed = { ...entry, port, moved, command: moved ? rewritePort(command, port, session.project_type) : command };
    this.remember(claimed);
    return claimed;
  }

  /** Preview: the session's server now answers. */
  markListening(sessionId: string): void {
    const lease = this.leaseFor(sessionId);
    if (lease && !lease.listening) this.remember({ ...lease, listening: true });
  }
}
