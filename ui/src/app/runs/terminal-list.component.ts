import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  computed,
  effect,
  inject,
  signal,
  viewChild,
  viewChildren,
} from '@angular/core';
import { IconComponent } from '../core/icons/icon.component';
import { WorkspaceService } from '../workspaces/workspace.service';
import { PtyService } from './pty.service';
import { RunStateService } from './run-state.service';
import { SessionShellsService } from './session-shells.service';
import { TerminalTabsService } from './terminal-tabs.service';
import { belongsToProject, projectRunId } from './runner-rules';
import { sessionLabel } from './session-label';
import { TerminalComponent } from './terminal.component';

interface DockTab {
  id: string;
  name: string;
  running: boolean;
  /** The tab's shell has ended; a key press in it starts a new one. */
  ended: boolean;
}

/** The terminal dock: a tab per open session of the active workspace, a find bar and a minimise button. */
@Component({
  selector: 'app-terminal-list',
  imports: [IconComponent, TerminalComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="dock-bar">
      <div class="dock-tabs" role="tablist" aria-label="Project terminals">
        @for (tab of tabs(); track tab.id) {
          <div class="dock-tab" role="tab" tabindex="0" [attr.data-tab-id]="tab.id"
            [attr.aria-selected]="tab.id === terminalTabs.activeTabProjectId()"
            [class.active]="tab.id === terminalTabs.activeTabProjectId()"
            [class.is-dragging]="tab.id === draggingId()" [class.is-drop-target]="tab.id === dropTargetId()"
            (click)="selectTab(tab.id)" (keydown.enter)="selectTab(tab.id)"
            (pointerdown)="onPointerDown($event, tab.id)" (pointermove)="onPointerMove($event)"
            (pointerup)="onPointerUp($event)" (pointercancel)="onPointerCancel()">
            <span class="dock-dot" [class.running]="tab.running" [class.ended]="tab.ended"></span>
            <span class="dock-label" [title]="tab.name">{{ tab.name }}</span>
            @if (tab.ended) {
              <span class="dock-ended" title="The shell has ended. Press any key in the terminal to start a new one.">ended</span>
            }
            <button type="button" class="dock-close" [attr.aria-label]="'Close ' + tab.name"
              (pointerdown)="$event.stopPropagation()" (click)="closeTab($event, tab.id)">
              <app-icon name="x" [size]="12" />
            </button>
          </div>
        }
      </div>
      <button type="button" class="dock-minimize" aria-label="Minimize terminal" title="Minimize terminal (Ctrl+\`)"
        (click)="minimize()">
        <app-icon name="chevron-down" [size]="16" />
      </button>
    </div>
    @if (findOpen()) {
      <form class="dock-find" (submit)="$event.preventDefault(); findNext()">
        <input #findField class="input" type="search" placeholder="Find in terminal" aria-label="Find in terminal"
          spellcheck="false" autocomplete="off" [value]="findQuery()" (input)="onFindInput($any($event.target).value)"
          (keydown)="onFindKey($event)" />
        <button type="button" class="icon-btn icon-btn-small" aria-label="Previous match" title="Previous match"
          (click)="findPrevious()"><app-icon name="chevron-up" [size]="14" /></button>
        <button type="submit" class="icon-btn icon-btn-small" aria-label="Next match" title="Next match">
          <app-icon name="chevron-down" [size]="14" /></button>
        <button type="button" class="icon-btn icon-btn-small" aria-label="Close find" title="Close find"
          (click)="closeFind()"><app-icon name="x" [size]="14" /></button>
      </form>
    }
    <div class="dock-body">
      @for (tab of tabs(); track tab.id) {
        <div class="dock-pane" [class.active]="tab.id === terminalTabs.activeTabProjectId()">
          <app-terminal [projectId]="tab.id" [active]="tab.id === terminalTabs.activeTabProjectId()" />
        </div>
      }
    </div>
  `,
  styles: `
    :host { display: flex; flex-direction: column; height: 280px; border-top: 1px solid var(--border); background: var(--terminal-bg); color: var(--terminal-fg); }
    :host(.is-minimized) { display: none; }
    .dock-bar { display: flex; height: 38px; background: var(--terminal-bar); flex: none; }
    .dock-tabs { display: flex; gap: 2px; align-items: flex-end; flex: 1; overflow-x: auto; padding: 0 6px; }
    .dock-tab { display: flex; align-items: center; gap: 6px; height: 30px; max-width: 280px; padding: 0 6px 0 10px; border-radius: 8px 8px 0 0; cursor: pointer; user-select: none; flex: none; }
    .dock-tab.active { background: var(--terminal-bg); }
    .dock-tab.is-dragging { opacity: .6; }
    .dock-tab.is-drop-target { box-shadow: inset 2px 0 0 var(--primary); }
    .dock-label { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; font-size: 12px; }
    .dock-dot { width: 7px; height: 7px; border-radius: 50%; background: var(--text-muted, #727072); flex: none; }
    .dock-dot.running { background: var(--success, #a9dc76); }
    .dock-dot.ended { background: transparent; box-shadow: inset 0 0 0 1px var(--text-muted, #727072); }
    .dock-ended { font-size: 11px; opacity: .7; flex: none; }
    .dock-close, .dock-minimize { border: 0; background: transparent; color: inherit; cursor: pointer; display: grid; place-items: center; }
    .dock-minimize { width: 36px; flex: none; }
    .dock-find { display: flex; align-items: center; gap: 4px; height: 36px; padding: 0 8px; flex: none; }
    .dock-find .input { height: 26px; max-width: 280px; }
    .dock-body { position: relative; flex: 1; min-height: 0; }
    .dock-pane { position: absolute; inset: 0; visibility: hidden; pointer-events: none; }
    .dock-pane.active { visibility: visible; pointer-events: auto; }
  `,
})
export class TerminalListComponent {
  protected readonly terminalTabs = inject(TerminalTabsService);
  private readonly pty = inject(PtyService);
  private readonly runs = inject(RunStateService);
  private readonly shells = inject(SessionShellsService);
  private readonly workspaces = inject(WorkspaceService);
  private readonly terminals = viewChildren(TerminalComponent);
  private readonly findField = viewChild<ElementRef<HTMLInputElement>>('findField');

  protected readonly findOpen = signal(false);
  protected readonly findQuery = signal('');
  protected readonly draggingId = signal<string | null>(null);
  protected readonly dropTargetId = signal<string | null>(null);

  protected readonly tabs = computed<DockTab[]>(() => {
    const projects = this.workspaces.activeWorkspace()?.projects ?? [];
    const runs = projects.map((project) => projectRunId(project));
    this.runs.runningProjectIds();
    const ended = this.shells.endedShells();
    return this.terminalTabs
      .openTerminalProjectIds()
      .filter((id) => runs.some((run) => belongsToProject(id, run)))
      .map((id) => ({
        id,
        name: sessionLabel(projects, id),
        running: this.runs.isSessionRunning(id),
        ended: ended.has(id),
      }));
  });

  constructor() {
    effect(() => {
      const tabs = this.tabs();
      const active = this.terminalTabs.activeTabProjectId();
      if (tabs.length > 0 && !tabs.some((tab) => tab.id === active)) this.terminalTabs.selectTab(tabs[tabs.length - 1].id);
    });
    effect(() => {
      if (!this.terminalTabs.terminalMinimized()) queueMicrotask(() => this.activeTerminal()?.refit(true));
    });
  }

  activeTerminal(): TerminalComponent | undefined {
    const active = this.terminalTabs.activeTabProjectId();
    return this.terminals().find((terminal) => terminal.projectId() === active);
  }

  selectTab(id: string): void {
    this.terminalTabs.selectTab(id);
  }

  closeTab(event: Event, id: string): void {
    event.stopPropagation();
    void this.pty.closeTerminalTab(id);
  }

  protected onPointerDown(event: PointerEvent, id: string): void {
    if (event.button !== 0) return;
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    this.draggingId.set(id);
    this.dropTargetId.set(null);
    this.selectTab(id);
  }

  protected onPointerMove(event: PointerEvent): void {
    const dragging = this.draggingId();
    if (!dragging) return;
    const under = document.elementFromPoint(event.clientX, event.clientY)?.closest('[data-tab-id]');
    const id = under?.getAttribute('data-tab-id');
    if (id && id !== dragging) this.dropTargetId.set(id);
  }

  protected onPointerUp(event: PointerEvent): void {
    const dragging = this.draggingId();
    const target = this.dropTargetId();
    (event.currentTarget as Element).releasePointerCapture?.(event.pointerId);
    this.draggingId.set(null);
    this.dropTargetId.set(null);
    if (dragging && target && target !== dragging) this.terminalTabs.reorderTerminalTabs(dragging, target);
  }

  protected onPointerCancel(): void {
    this.draggingId.set(null);
    this.dropTargetId.set(null);
  }

  minimize(): void {
    this.terminalTabs.minimizeTerminal();
  }

  openFind(): void {
    this.findOpen.set(true);
    setTimeout(() => {
      const field = this.findField()?.nativeElement;
      field?.focus();
      field?.select();
    });
  }

  onFindInput(value: string): void {
    this.findQuery.set(value);
    this.activeTerminal()?.find(value, false, true);
  }

  protected onFindKey(event: KeyboardEvent): void {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      this.closeFind();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      this.onFindEnter(event.shiftKey);
    }
  }

  onFindEnter(previous: boolean): void {
    if (previous) this.findPrevious();
    else this.findNext();
  }

  findNext(): void {
    this.activeTerminal()?.find(this.findQuery());
  }

  findPrevious(): void {
    this.activeTerminal()?.find(this.findQuery(), true);
  }

  closeFind(): void {
    this.findOpen.set(false);
    this.findQuery.set('');
    for (const terminal of this.terminals()) terminal.clearFind();
    // The bar goes away under the focus: it goes back to the terminal searched.
    this.activeTerminal()?.focus();
  }
}
