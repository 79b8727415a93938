import { Injectable, computed, signal } from '@angular/core';
import { Project } from '../workspaces/workspace.model';
import { belongsToProject, projectRunId } from './runner-rules';

/** The terminal tabs by session id, the visible one and the dock's minimised state. */
@Injectable({ providedIn: 'root' })
export class TerminalTabsService {
  private readonly tabs = signal<readonly string[]>([]);
  private readonly activeTab = signal<string | null>(null);
  private readonly minimized = signal(false);

  readonly openTerminalProjectIds = this.tabs.asReadonly();
  readonly activeTabProjectId = this.activeTab.asReadonly();
  readonly terminalMinimized = this.minimized.asReadonly();
  readonly anyTerminalOpen = computed(() => this.tabs().length > 0);

  /** Appends the tab when absent, makes it the visible one and shows the dock. */
  openTerminalTab(sessionId: string): void {
    if (!this.tabs().includes(sessionId)) this.tabs.set([...this.tabs(), sessionId]);
    this.activeTab.set(sessionId);
    this.minimized.set(false);
  }

  /** The first tab of the run in tab order, if any. */
  firstTabOf(runId: string): string | undefined {
    return this.tabs().find((id) => belongsToProject(id, runId));
  }

  selectTab(sessionId: string): void {
    this.activeTab.set(sessionId);
  }

  removeTerminalTab(sessionId: string): void {
    this.dropTabs((id) => id === sessionId);
  }

  /** Every tab of the project closes; shells, logs and run state stay. */
  closeTabsForProject(project: Pick<Project, 'path'>): void {
    this.closeRunTabs(projectRunId(project));
  }

  closeProjectTerminals(project: Pick<Project, 'path'>): void {
    this.closeTabsForProject(project);
  }

  closeRunTabs(runId: string): void {
    this.dropTabs((id) => belongsToProject(id, runId));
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
