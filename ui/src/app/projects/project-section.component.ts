import { ChangeDetectionStrategy, Component, ElementRef, computed, effect, inject, input, output, signal, viewChild } from '@angular/core';
import { BranchSwitchDialogComponent } from '../branches/branch-switch-dialog.component';
import { IconComponent } from '../core/icons/icon.component';
import { DocPanelComponent } from '../docs/doc-panel.component';
import { DocTab } from '../docs/doc-rules';
import { DocSession } from '../docs/doc-session';
import { PtyService } from '../runs/pty.service';
import { commandSummary, projectRunners } from '../runs/runner-rules';
import { projectKindIconWord } from '../workspaces/project-kinds';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project, Workspace } from '../workspaces/workspace.model';
import { ProjectFolderDialogComponent } from './project-folder-dialog.component';

type StatusTab = 'all' | 'running' | 'stopped';

/** The active workspace's projects with the workspace tools: rescan, add, filter. */
@Component({
  selector: 'app-project-section',
  imports: [IconComponent, ProjectFolderDialogComponent, DocPanelComponent, BranchSwitchDialogComponent],
  providers: [DocSession],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="project-section">
      <div class="section-head">
        <div class="section-title">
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
          <table class="project-table">
            <thead>
              <tr><th>Project</th><th>Stack</th><th>Status</th><th>Commands</th><th>Branch</th><th class="actions-col"></th></tr>
            </thead>
            <tbody>
              @for (project of filtered(); track project.id) {
                <tr [attr.data-project-id]="project.id">
                  <td class="project-name">
                    @if (iconWord(project); as word) {
                      <i [class]="'devicons stack-icon devicons-' + word" [title]="project.project_type"
                        [attr.aria-label]="project.project_type"></i>
                    } @else {
                      <app-icon name="code" [size]="14" [attr.title]="project.project_type" />
                    }
                    <span>{{ project.name }}</span>
                  </td>
                  <td class="project-path" [title]="project.path">{{ project.path }}</td>
                  <td>
                    @if (pty.failedExit(project.id); as code) {
                      <span class="pill status-failed" [title]="'Exited with code ' + code">Failed</span>
                    } @else if (pty.isProjectRunning(project.id)) {
                      <span class="pill status-running">Running</span>
                    } @else {
                      <span class="pill status-stopped">Stopped</span>
                    }
                  </td>
                  <td class="project-command"><code [title]="commandTitle(project)">{{ commandSummary(project) }}</code></td>
                  <td class="project-branch"><app-icon name="git-branch" [size]="13" /> {{ project.git_branch || '-' }}</td>
                  <td class="row-actions">
                    @if (docs.tabs(project).length > 0) {
                      <button type="button" class="icon-btn icon-btn-small" title="Docs" [attr.aria-label]="'Open docs for ' + project.name"
                        (click)="docs.open(project, docs.tabs(project)[0])"><app-icon name="book-open" [size]="14" /></button>
                    }
                    @if (project.docs.storybook) {
                      <button type="button" class="icon-btn icon-btn-small" title="Storybook"
                        [attr.aria-label]="'Open Storybook for ' + project.name" (click)="docs.storybook(project)">
                        <app-icon name="swatch-book" [size]="14" /></button>
                    }
                    @if (project.docs.swagger_path) {
                      <button type="button" class="icon-btn icon-btn-small" [class.is-disabled]="!pty.isProjectRunning(project.id)"
                        [title]="pty.isProjectRunning(project.id) ? 'Swagger' : 'Start the project to open Swagger'"
                        [attr.aria-label]="'Open Swagger for ' + project.name" (click)="openSwagger(project)">
                        <app-icon name="braces" [size]="14" /></button>
                    }
                    <button type="button" class="icon-btn icon-btn-small" title="Environment"
                      [attr.aria-label]="'Environment for ' + project.name" (click)="environment.emit(project)">
                      <app-icon name="variable" [size]="14" /></button>
                    @if (pty.isProjectRunning(project.id)) {
                      <button type="button" class="icon-btn icon-btn-small is-restart" title="Restart"
                        [attr.aria-label]="'Restart ' + project.name" (click)="restart(project)">
                        <app-icon name="refresh-cw" [size]="14" /></button>
                      <button type="button" class="icon-btn icon-btn-small is-running" title="Stop"
                        [attr.aria-label]="'Stop ' + project.name" (click)="stop(project)">
                        <app-icon name="square" [size]="14" /></button>
                    } @else {
                      <button type="button" class="icon-btn icon-btn-small" title="Start"
                        [attr.aria-label]="'Start ' + project.name" (click)="start(project)">
                        <app-icon name="play" [size]="14" /></button>
                    }
                    <button type="button" class="icon-btn icon-btn-small" title="Open terminal"
                      [attr.aria-label]="'Open terminal for ' + project.name" (click)="openTerminal(project)">
                      <app-icon name="square-terminal" [size]="14" /></button>
                  </td>
                </tr>
              }
            </tbody>
          </table>
        }
      </div>
    </section>
    @if (adding()) {
      <app-project-folder-dialog [workspaceId]="workspace().id" (closed)="adding.set(false)" />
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
        ...(project.runners ?? []).map((r) => r.command)];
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

  protected commandSummary(project: Project): string {
    return commandSummary(project);
  }

  protected commandTitle(project: Project): string {
    return projectRunners(project)
      .map((runner) => runner.command)
      .join('\n');
  }

  // Failures of these reach the error log as unhandled rejections.
  protected start(project: Project): void {
    void this.pty.startProject(project);
  }

  protected stop(project: Project): void {
    void this.pty.stopProject(project.id);
  }

  protected restart(project: Project): void {
    void this.pty.stopProject(project.id).then(() => this.pty.startProject(project));
  }

  protected openTerminal(project: Project): void {
    void this.pty.openProjectShell(project);
  }

  protected iconWord(project: Project): string | null {
    return projectKindIconWord(project.project_type);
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

  protected openSwagger(project: Project): void {
    if (this.pty.isProjectRunning(project.id)) void this.docs.swagger(project);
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
