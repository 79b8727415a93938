import {
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  computed,
  effect,
  inject,
  input,
  output,
  signal,
  untracked,
  viewChild,
} from '@angular/core';
import { BranchSwitchDialogComponent } from '../branches/branch-switch-dialog.component';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { DocPanelComponent } from '../docs/doc-panel.component';
import { DocTab } from '../docs/doc-rules';
import { DocSession } from '../docs/doc-session';
import { PtyService } from '../runs/pty.service';
import { RunStateService } from '../runs/run-state.service';
import { projectRunners } from '../runs/runner-rules';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project, Workspace } from '../workspaces/workspace.model';
import { CommandDialogComponent } from './command-dialog.component';
import { ProjectFolderDialogComponent } from './project-folder-dialog.component';
import { ProjectTableComponent } from './project-table.component';
import { RowMove } from './row-drag';

type StatusTab = 'all' | 'running' | 'stopped';

/** A rescan of one workspace and the note it left. */
interface RescanState {
  scanning: boolean;
  message: string | null;
  error: boolean;
}

const NO_RESCAN: RescanState = { scanning: false, message: null, error: false };

/** A removal waiting for confirmation, with the workspace it was asked in. */
interface PendingRemoval {
  project: Project;
  workspace: Workspace;
}

/** The active workspace's projects with the workspace tools: rescan, add, filter. */
@Component({
  selector: 'app-project-section',
  imports: [ModalDirective, IconComponent, ProjectFolderDialogComponent, CommandDialogComponent, ProjectTableComponent, DocPanelComponent, BranchSwitchDialogComponent],
  providers: [DocSession],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="project-section">
      <div class="section-head">
        <div class="section-title" [title]="workspace().name + '\\n' + (workspace().rootPath || 'Projects from any folder')">
          <h2>{{ workspace().name }}</h2>
          <p class="section-path">{{ workspace().rootPath || 'Projects from any folder' }}</p>
          @if (rescanState().message; as message) {
            <p class="rescan-note" [class.is-error]="rescanState().error" role="status">{{ message }}</p>
          }
        </div>
        <div class="section-tools">
          <button type="button" class="btn" [disabled]="workspace().projects.length === 0" (click)="openSwitch()">
            <app-icon name="git-branch" /> Switch branch
          </button>
          @if (workspace().rootPath) {
            <button type="button" class="btn" title="Scan the workspace folder again" aria-label="Rescan folder"
              [disabled]="rescanState().scanning" (click)="rescan()">
              <app-icon name="refresh-cw" [class.spin]="rescanState().scanning" />
              {{ rescanState().scanning ? 'Scanning…' : 'Rescan' }}
            </button>
          }
          <button type="button" class="btn" (click)="adding.set(workspace().id)"><app-icon name="plus" /> Add project</button>
          <label class="filter-field">
            <app-icon name="search" [size]="14" />
            <input #filterField type="search" placeholder="Filter" aria-label="Filter projects"
              aria-keyshortcuts="Control+F Meta+F" spellcheck="false" autocomplete="off"
              [value]="filter()" (input)="typeFilter($any($event.target).value)" />
          </label>
          <div class="tabs" role="tablist" aria-label="Project status">
            @for (t of tabs; track t.value) {
              <button type="button" role="tab" [class.active]="tab() === t.value" [attr.aria-selected]="tab() === t.value"
                (click)="tab.set(t.value)">{{ t.label }}</button>
            }
          </div>
        </div>
      </div>
      <div class="section-body">
        @if (docs.viewing()) {
          <app-doc-panel />
        } @else if (workspace().projects.length === 0) {
          <div class="empty-state">
            <h3>No projects yet</h3>
            <p>Add a project folder from any directory.</p>
            <button type="button" class="btn" (click)="adding.set(workspace().id)"><app-icon name="plus" /> Add project</button>
          </div>
        } @else if (filtered().length === 0) {
          <div class="empty-state">
            <h3>No projects match</h3>
            <p>Try another filter or status.</p>
          </div>
        } @else {
          <app-project-table [projects]="filtered()" (environment)="environment.emit($event)"
            (editCommand)="commandProject.set({ project: $event, workspaceId: workspace().id })"
            (remove)="removing.set({ project: $event, workspace: workspace() })" (reorder)="reorder($event)" />
        }
      </div>
    </section>
    @if (adding(); as workspaceId) {
      <app-project-folder-dialog [workspaceId]="workspaceId" (closed)="adding.set(null)" />
    }
    @if (removing(); as pending) {
      <dialog class="backdrop" appModal (click)="removing.set(null)" (closeRequest)="removing.set(null)">
        <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="remove-project-title"
          (click)="$event.stopPropagation()">
          <div class="dialog-head">
            <h2 id="remove-project-title">Remove project</h2>
            <button type="button" class="icon-btn" aria-label="Close" (click)="removing.set(null)"><app-icon name="x" /></button>
          </div>
          <p class="dialog-text">Remove {{ pending.project.name }} from {{ pending.workspace.name }}. The folder stays on disk.</p>
          <div class="dialog-actions">
            <span class="spacer"></span>
            <button type="button" class="btn" (click)="removing.set(null)">Cancel</button>
            <button type="button" class="btn btn-danger" (click)="confirmRemove(pending)">Remove</button>
          </div>
        </div>
      </dialog>
    }
    @if (commandProject(); as open) {
      <app-command-dialog [project]="open.project" [workspaceId]="open.workspaceId" (closed)="commandProject.set(null)" />
    }
    @if (switchWorkspace(); as target) {
      <!-- Made anew for each workspace, so it never mixes two workspaces' selections. -->
      @for (shown of [target]; track shown.id) {
        <app-branch-switch-dialog [workspace]="shown" (closed)="switching.set(null)" />
      }
    }
  `,
})
export class ProjectSectionComponent {
  readonly workspace = input.required<Workspace>();
  readonly environment = output<Project>();

  private readonly pty = inject(PtyService);
  private readonly runs = inject(RunStateService);
  protected readonly docs = inject(DocSession);
  private readonly workspaces = inject(WorkspaceService);
  private readonly filterField = viewChild.required<ElementRef<HTMLInputElement>>('filterField');
  private readonly branchDialog = viewChild(BranchSwitchDialogComponent);

  protected readonly tabs: { value: StatusTab; label: string }[] = [
    { value: 'all', label: 'All' },
    { value: 'running', label: 'Running' },
    { value: 'stopped', label: 'Stopped' },
  ];
  protected readonly tab = signal<StatusTab>('all');
  protected readonly filter = signal('');
  // Each dialog keeps the workspace it was opened for (by id), and closes
  // when another workspace is shown.
  protected readonly adding = signal<string | null>(null);
  protected readonly switching = signal<string | null>(null);
  protected readonly commandProject = signal<{ project: Project; workspaceId: string } | null>(null);
  protected readonly removing = signal<PendingRemoval | null>(null);
  private readonly rescans = signal<ReadonlyMap<string, RescanState>>(new Map());
  protected readonly rescanState = computed(() => this.rescans().get(this.workspace().id) ?? NO_RESCAN);
  private seenWorkspaceId = '';

  protected readonly switchWorkspace = computed(() => {
    const id = this.switching();
    return id === null ? null : (this.workspaces.workspaces().find((w) => w.id === id) ?? null);
  });

  protected readonly filtered = computed(() => {
    const text = this.filter().trim().toLowerCase();
    const tab = this.tab();
    return this.workspace().projects.filter((project) => {
      const running = this.runs.isProjectRunning(project);
      if ((tab === 'running' && !running) || (tab === 'stopped' && running)) return false;
      if (text === '') return true;
      const texts = [project.name, project.path, project.project_type, project.git_branch, project.default_command,
        ...projectRunners(project).map((r) => r.command)];
      return texts.some((t) => !!t && t.toLowerCase().includes(text));
    });
  });

  constructor() {
    effect(() => {
      const id = this.workspace().id;
      untracked(() => {
        if (id !== this.seenWorkspaceId) {
          this.seenWorkspaceId = id;
          this.clearRescanNotes();
        }
        this.closeDialogsOfOtherWorkspaces(id);
      });
    });
    // A document whose project left every workspace is closed.
    effect(() => {
      const open = this.docs.document();
      if (open && !this.workspaces.workspaces().some((w) => w.projects.some((p) => p.id === open.project.id))) {
        this.docs.close();
      }
    });
  }

  protected reorder(move: RowMove): void {
    void this.workspaces.reorderProjects(this.workspace().id, move.fromId, move.toId);
  }

  private closeDialogsOfOtherWorkspaces(shownId: string): void {
    if (this.adding() !== null && this.adding() !== shownId) this.adding.set(null);
    if (this.removing() && this.removing()?.workspace.id !== shownId) this.removing.set(null);
    if (this.commandProject() && this.commandProject()?.workspaceId !== shownId) this.commandProject.set(null);
    // A switch under way keeps its dialog, on its own workspace, until it ends.
    if (this.switching() !== null && this.switching() !== shownId && !this.branchDialog()?.isSwitching()) {
      this.switching.set(null);
    }
  }

  /** Drops the project from the workspace it was asked in; its folder stays on disk. */
  protected async confirmRemove(pending: PendingRemoval): Promise<void> {
    const { project, workspace } = pending;
    const remaining = this.workspaces
      .workspaces()
      .flatMap((w) => (w.id === workspace.id ? w.projects.filter((p) => p.id !== project.id) : w.projects));
    await this.pty.releaseProjects([project], remaining);
    const open = this.docs.document();
    const bar = this.docs.browser();
    if (open?.project.id === project.id || bar?.title.startsWith(`${project.name} `)) this.docs.close();
    const editing = this.commandProject();
    if (editing?.workspaceId === workspace.id && editing.project.id === project.id) this.commandProject.set(null);
    await this.workspaces.removeProject(workspace.id, project.id);
    if (this.removing() === pending) this.removing.set(null);
  }

  reset(): void {
    this.tab.set('all');
    this.filter.set('');
    this.docs.close();
    this.clearRescanNotes();
  }

  /** Opens the branch switch for a workspace, the shown one unless another is named. */
  openSwitch(workspaceId: string = this.workspace().id): void {
    // A switch under way keeps its dialog.
    if (this.branchDialog()?.isSwitching()) return;
    this.switching.set(workspaceId);
  }

  /** A document, Storybook or Swagger of a project, as the command palette asks for it. */
  openDoc(project: Project, kind: DocTab | 'storybook' | 'swagger'): void {
    if (kind === 'storybook') void this.docs.storybook(project);
    else if (kind === 'swagger') void this.docs.swagger(project);
    else void this.docs.open(project, kind);
  }

  protected typeFilter(text: string): void {
    this.filter.set(text);
    if (text !== '') this.docs.close();
  }

  focusFilter(): void {
    const field = this.filterField().nativeElement;
    field.focus();
    field.select();
  }

  private setRescan(workspaceId: string, state: RescanState): void {
    this.rescans.update((all) => new Map(all).set(workspaceId, state));
  }

  /** Notes are cleared; rescans under way go on. */
  private clearRescanNotes(): void {
    this.rescans.update((all) => new Map([...all].map(([id, state]) => [id, { ...state, message: null, error: false }])));
  }

  protected async rescan(): Promise<void> {
    const workspaceId = this.workspace().id;
    if (this.rescanState().scanning) return;
    this.setRescan(workspaceId, { scanning: true, message: null, error: false });
    let note: { message: string; error: boolean };
    try {
      const added = await this.workspaces.rescanWorkspace(workspaceId);
      const message = added === 0 ? 'Folder is up to date' : added === 1 ? 'Added 1 project' : `Added ${added} projects`;
      note = { message, error: false };
    } catch (reason) {
      note = { message: reason instanceof Error ? reason.message : 'Could not rescan this folder', error: true };
    }
    // The note belongs to its workspace; one that is no longer shown has had its note cleared.
    const shown = this.workspace().id === workspaceId;
    this.setRescan(workspaceId, shown ? { scanning: false, ...note } : NO_RESCAN);
  }
}
