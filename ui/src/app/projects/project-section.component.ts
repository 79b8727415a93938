import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, input, output, signal, viewChild } from '@angular/core';
import { BranchSwitchDialogComponent } from '../branches/branch-switch-dialog.component';
import { IconComponent } from '../core/icons/icon.component';
import { DocPanelComponent } from '../docs/doc-panel.component';
import { DocTab } from '../docs/doc-rules';
import { DocSession } from '../docs/doc-session';
import { PtyService } from '../runs/pty.service';
import { projectRunners } from '../runs/runner-rules';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project, Workspace } from '../workspaces/workspace.model';
import { CommandDialogComponent } from './command-dialog.component';
import { ProjectFolderDialogComponent } from './project-folder-dialog.component';
import { ProjectTableComponent } from './project-table.component';
import { RowMove } from './row-drag';

type StatusTab = 'all' | 'running' | 'stopped';

/** The active workspace's projects with the workspace tools: rescan, add, filter. */
@Component({
  selector: 'app-project-section',
  imports: [IconComponent, ProjectFolderDialogComponent, CommandDialogComponent, ProjectTableComponent, DocPanelComponent, BranchSwitchDialogComponent],
  providers: [DocSession],
  host: { '(keydown.escape)': 'removing.set(null)' },
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="project-section">
      <div class="section-head">
        <div class="section-title" [title]="workspace().name + '\\n' + (workspace().rootPath || 'Projects from any folder')">
          <h2>{{ workspace().name }}</h2>
          <p class="section-path">{{ workspace().rootPath || 'Projects from any folder' }}</p>
          @if (rescanMessage(); as message) {
            <p class="rescan-note" [class.is-error]="rescanError()" role="status">{{ message }}</p>
          }
        </div>
        <div class="section-tools">
          <button type="button" class="btn" [disabled]="workspace().projects.length === 0" (click)="openSwitch()">
            <app-icon name="git-branch" /> Switch branch
          </button>
          @if (workspace().rootPath) {
            <button type="button" class="btn" title="Scan the workspace folder again" aria-label="Rescan folder"
              [disabled]="scanning()" (click)="rescan()">
              <app-icon name="refresh-cw" [class.spin]="scanning()" />
              {{ scanning() ? 'Scanning…' : 'Rescan' }}
            </button>
          }
          <button type="button" class="btn" (click)="adding.set(true)"><app-icon name="plus" /> Add project</button>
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
            <button type="button" class="btn" (click)="adding.set(true)"><app-icon name="plus" /> Add project</button>
          </div>
        } @else if (filtered().length === 0) {
          <div class="empty-state">
            <h3>No projects match</h3>
            <p>Try another filter or status.</p>
          </div>
        } @else {
          <app-project-table [projects]="filtered()" (environment)="environment.emit($event)"
            (editCommand)="commandProject.set($event)" (remove)="removing.set($event)" (reorder)="reorder($event)" />
        }
      </div>
    </section>
    @if (adding()) {
      <app-project-folder-dialog [workspaceId]="workspace().id" (closed)="adding.set(false)" />
    }
    @if (removing(); as project) {
      <div class="backdrop" (click)="removing.set(null)">
        <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="remove-project-title"
          (click)="$event.stopPropagation()">
          <div class="dialog-head">
            <h2 id="remove-project-title">Remove project</h2>
            <button type="button" class="icon-btn" aria-label="Close" (click)="removing.set(null)"><app-icon name="x" /></button>
          </div>
          <p class="dialog-text">Remove {{ project.name }} from {{ workspace().name }}. The folder stays on disk.</p>
          <div class="dialog-actions">
            <span class="spacer"></span>
            <button type="button" class="btn" (click)="removing.set(null)">Cancel</button>
            <button type="button" class="btn btn-danger" (click)="confirmRemove(project)">Remove</button>
          </div>
        </div>
      </div>
    }
    @if (commandProject(); as project) {
      <app-command-dialog [project]="project" [workspaceId]="workspace().id" (closed)="commandProject.set(null)" />
    }
    @if (switching()) {
      <!-- Made anew for each workspace shown, so it never mixes two workspaces' selections. -->
      @for (shown of [workspace()]; track shown.id) {
        <app-branch-switch-dialog [workspace]="shown" (closed)="switching.set(false)" />
      }
    }
  `,
})
export class ProjectSectionComponent {
  readonly workspace = input.required<Workspace>();
  readonly environment = output<Project>();

  protected readonly pty = inject(PtyService);
  protected readonly docs = inject(DocSession);
  private readonly workspaces = inject(WorkspaceService);
  private readonly filterField = viewChild.required<ElementRef<HTMLInputElement>>('filterField');

  protected readonly tabs: { value: StatusTab; label: string }[] = [
    { value: 'all', label: 'All' },
    { value: 'running', label: 'Running' },
    { value: 'stopped', label: 'Stopped' },
  ];
  protected readonly tab = signal<StatusTab>('all');
  protected readonly filter = signal('');
  protected readonly adding = signal(false);
  protected readonly switching = signal(false);
  protected readonly commandProject = signal<Project | null>(null);
  protected readonly removing = signal<Project | null>(null);
  protected readonly scanning = signal(false);
  protected readonly rescanMessage = signal<string | null>(null);
  protected readonly rescanError = signal(false);
  private seenWorkspaceId = '';

  protected readonly filtered = computed(() => {
    const text = this.filter().trim().toLowerCase();
    const tab = this.tab();
    return this.workspace().projects.filter((project) => {
      const running = this.pty.isProjectRunning(project.id);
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
      if (id !== this.seenWorkspaceId) {
        this.seenWorkspaceId = id;
        this.rescanMessage.set(null);
      }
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

  /** Drops the project from the workspace; its folder stays on disk. */
  protected async confirmRemove(project: Project): Promise<void> {
    if (this.pty.isProjectRunning(project.id)) await this.pty.stopProject(project.id);
    else this.pty.closeProjectTerminals(project.id);
    const open = this.docs.document();
    const bar = this.docs.browser();
    if (open?.project.id === project.id || bar?.title.startsWith(`${project.name} `)) this.docs.close();
    if (this.commandProject()?.id === project.id) this.commandProject.set(null);
    await this.workspaces.removeProject(this.workspace().id, project.id);
    this.removing.set(null);
  }

  reset(): void {
    this.tab.set('all');
    this.filter.set('');
    this.docs.close();
    this.rescanMessage.set(null);
  }

  openSwitch(): void {
    this.switching.set(true);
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

  protected async rescan(): Promise<void> {
    if (this.scanning()) return;
    this.scanning.set(true);
    this.rescanMessage.set(null);
    this.rescanError.set(false);
    try {
      const added = await this.workspaces.rescanWorkspace(this.workspace().id);
      this.rescanMessage.set(added === 0 ? 'Folder is up to date' : added === 1 ? 'Added 1 project' : `Added ${added} projects`);
    } catch (reason) {
      this.rescanError.set(true);
      this.rescanMessage.set(reason instanceof Error ? reason.message : 'Could not rescan this folder');
    } finally {
      this.scanning.set(false);
    }
  }
}
