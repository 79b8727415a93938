import { Injectable, computed, inject, signal } from '@angular/core';
import { Project } from '../workspaces/workspace.model';
import { PortBookService } from './port-book.service';
import { sessionBelongsTo } from './session-ids';

/**
 * The run sessions and terminal tabs the shell asks about. Runs are started
 * and stopped through the back end's terminal commands once those are wired;
 * until then this keeps the state the rest of the UI reads.
 */
@Injectable({ providedIn: 'root' })
export class PtyService {
  private readonly ports = inject(PortBookService);
  private readonly runningSessions = signal<ReadonlySet<string>>(new Set());
  private readonly openTabs = signal<readonly string[]>([]);
  private readonly minimized = signal(false);

  readonly openTerminalProjectIds = this.openTabs.asReadonly();
  readonly terminalMinimized = this.minimized.asReadonly();
  readonly running = this.runningSessions.asReadonly();
  readonly anyTerminalOpen = computed(() => this.openTabs().length > 0);

  isProjectRunning(projectId: string): boolean {
    for (const session of this.runningSessions()) if (sessionBelongsTo(session, projectId)) return true;
    return false;
  }

  /** Preview: shows the sample projects as running. */
  seedRunning(sessionIds: readonly string[]): void {
    this.runningSessions.set(new Set(sessionIds));
  }

  showTerminal(): void {
    this.minimized.set(false);
  }

  toggleTerminalDock(): void {
    if (this.openTabs().length > 0) this.minimized.update((value) => !value);
  }

  async startProject(project: Project): Promise<void> {
    this.runningSessions.update((set) => new Set(set).add(project.id));
    this.openProjectShell(project);
  }

  async stopProject(projectId: string): Promise<void> {
    this.runningSessions.update((set) => new Set([...set].filter((id) => !sessionBelongsTo(id, projectId))));
    for (const lease of this.ports.leases()) {
      if (sessionBelongsTo(lease.project_id, projectId)) this.ports.forget(lease.project_id);
    }
    this.closeProjectTerminals(projectId);
  }

  openProjectShell(project: Project): void {
    if (!this.openTabs().includes(project.id)) this.openTabs.update((tabs) => [...tabs, project.id]);
    this.minimized.set(false);
  }

  closeProjectTerminals(projectId: string): void {
    this.openTabs.update((tabs) => tabs.filter((id) => !sessionBelongsTo(id, projectId)));
  }
}
