import { ChangeDetectionStrategy, Component, inject, input, output } from '@angular/core';
import { FocusSlotDirective } from '../core/focus/focus-slot';
import { IconComponent } from '../core/icons/icon.component';
import { DocSession } from '../docs/doc-session';
import { PtyService } from '../runs/pty.service';
import { RunStateService } from '../runs/run-state.service';
import { projectRunners } from '../runs/runner-rules';
import { projectKindIconWord } from '../workspaces/project-kinds';
import { Project, Runner } from '../workspaces/workspace.model';
import { branchTitle } from './branch-title';
import { RowDrag, RowMove } from './row-drag';

/** One row per project with its state and actions; rows are reordered by dragging their grip. */
@Component({
  selector: 'app-project-table',
  imports: [IconComponent, FocusSlotDirective],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <table class="project-table">
      <thead>
        <tr>
              <th class="grip-col" aria-label="Reorder"></th><th class="project-col">Project</th><th>Stack</th>
              <th class="status-col">Status</th><th class="command-col">Commands</th><th class="branch-col">Branch</th>
              <th class="actions-col"></th>
            </tr>
      </thead>
      <tbody>
        @for (project of projects(); track project.id) {
          <tr [attr.data-project-id]="project.id" [class.is-dragging]="drag.draggingId() === project.id"
            [class.is-drop-target]="drag.dropTargetId() === project.id">
            <td class="grip-cell">
              <span class="grip" role="button" tabindex="0" title="Drag to reorder" [attr.aria-label]="'Reorder ' + project.name"
                (pointerdown)="dragStart($event, project.id)" (pointermove)="dragMove($event)"
                (pointerup)="dragEnd($event)" (pointercancel)="dragCancel($event)">
                <app-icon name="grip-vertical" [size]="14" /></span>
            </td>
            <td class="project-name">
              <button type="button" class="project-open" (click)="openProject(project)">
                @if (iconWord(project); as word) {
                  <i [class]="'devicons stack-icon devicons-' + word" [title]="project.project_type"
                    [attr.aria-label]="project.project_type"></i>
                } @else {
                  <app-icon name="code" [size]="14" [attr.title]="project.project_type" />
                }
                <span [title]="project.name">{{ project.name }}</span>
              </button>
            </td>
            <td class="project-path" [title]="project.path">{{ project.path }}</td>
            <td>
              @if (runs.failedExit(project); as code) {
                <span class="pill status-failed" [title]="'Exited with code ' + code">Failed</span>
              } @else if (runs.isProjectRunning(project)) {
                <span class="pill status-running">Running</span>
              } @else {
                <span class="pill status-stopped">Stopped</span>
              }
            </td>
            <td class="project-command">
              <!-- Only the first command is cut short; the count and the pencil always show. -->
              <div class="command-cell">
                @let runners = runnersOf(project);
                <span class="command-summary" [title]="commandTitle(project)">
                  <code class="command-label">{{ runners[0]?.command ?? '' }}</code>
                  @if (runners.length > 1) {
                    <span class="command-more"> +{{ runners.length - 1 }}</span>
                  }
                </span>
                <button type="button" class="icon-btn icon-btn-small" title="Edit command"
                  [attr.aria-label]="'Edit command for ' + project.name" (click)="editCommand.emit(project)">
                  <app-icon name="pencil" [size]="12" /></button>
              </div>
            </td>
            <td class="project-branch">
              <!-- A long branch name is cut short; the git marks after it always show. -->
              <div class="branch-cell">
                <span class="branch-name" [title]="branchTitle(project)" [attr.aria-label]="branchTitle(project)"
                  ><app-icon name="git-branch" [size]="13" /><span class="branch-text">{{ project.git_branch || '-' }}</span></span
                >
                @if (project.git; as git) {
                  @if (git.dirty) {
                    <span class="git-dot" role="img" title="Uncommitted changes" aria-label="Uncommitted changes"></span>
                  }
                  @if (git.ahead > 0) {
                    <span class="git-count" [title]="git.ahead + ' ahead'">↑{{ git.ahead }}</span>
                  }
                  @if (git.behind > 0) {
                    <span class="git-count" [title]="git.behind + ' behind'">↓{{ git.behind }}</span>
                  }
                }
              </div>
            </td>
            <td class="row-actions">
              @if (docs.tabs(project).length > 0) {
                <button type="button" class="icon-btn icon-btn-small" title="Docs" [attr.aria-label]="'Open docs for ' + project.name" [appFocusSlot]="'docs:' + project.id"
                  (click)="docs.open(project, docs.tabs(project)[0])"><app-icon name="book-open" [size]="14" /></button>
              }
              @if (project.docs.storybook) {
                <button type="button" class="icon-btn icon-btn-small" title="Storybook"
                  [attr.aria-label]="'Open Storybook for ' + project.name" [appFocusSlot]="'storybook:' + project.id" (click)="docs.storybook(project)">
                  <app-icon name="swatch-book" [size]="14" /></button>
              }
              @if (project.docs.swagger_path) {
                <button type="button" class="icon-btn icon-btn-small" [class.is-disabled]="!runs.isProjectRunning(project)"
                  [title]="runs.isProjectRunning(project) ? 'Swagger' : 'Start the project to open Swagger'"
                  [attr.aria-label]="'Open Swagger for ' + project.name" [appFocusSlot]="'swagger:' + project.id" (click)="openSwagger(project)">
                  <app-icon name="braces" [size]="14" /></button>
              }
              <button type="button" class="icon-btn icon-btn-small" title="Environment"
                [attr.aria-label]="'Environment for ' + project.name" (click)="environment.emit(project)">
                <app-icon name="variable" [size]="14" /></button>
              @if (runs.isProjectRunning(project)) {
                <button type="button" class="icon-btn icon-btn-small is-restart" title="Restart"
                  [attr.aria-label]="'Restart ' + project.name" [appFocusSlot]="'restart:' + project.id" (click)="restart(project)">
                  <app-icon name="refresh-cw" [size]="14" /></button>
                <button type="button" class="icon-btn icon-btn-small is-running" title="Stop"
                  [attr.aria-label]="'Stop ' + project.name" [appFocusSlot]="'run:' + project.id" (click)="stop(project)">
                  <app-icon name="square" [size]="14" /></button>
              } @else {
                <button type="button" class="icon-btn icon-btn-small" title="Start"
                  [attr.aria-label]="'Start ' + project.name" [appFocusSlot]="'run:' + project.id" (click)="start(project)">
                  <app-icon name="play" [size]="14" /></button>
              }
              <button type="button" class="icon-btn icon-btn-small" title="Open terminal"
                [attr.aria-label]="'Open terminal for ' + project.name" (click)="openTerminal(project)">
                <app-icon name="square-terminal" [size]="14" /></button>
              @if (!runs.isProjectRunning(project)) {
                <button type="button" class="icon-btn icon-btn-small" title="Remove from workspace"
                  [attr.aria-label]="'Remove ' + project.name" (click)="remove.emit(project)">
                  <app-icon name="trash-2" [size]="14" /></button>
              }
            </td>
          </tr>
        }
      </tbody>
    </table>
  `,
})
export class ProjectTableComponent {
  readonly projects = input.required<readonly Project[]>();
  readonly environment = output<Project>();
  readonly editCommand = output<Project>();
  readonly remove = output<Project>();
  readonly reorder = output<RowMove>();

  protected readonly runs = inject(RunStateService);
  private readonly pty = inject(PtyService);
  protected readonly docs = inject(DocSession);
  protected readonly drag = new RowDrag();
  protected readonly branchTitle = branchTitle;

  protected runnersOf(project: Project): readonly Runner[] {
    return projectRunners(project);
  }

  protected commandTitle(project: Project): string {
    return projectRunners(project)
      .map((runner) => runner.command)
      .join('\n');
  }

  protected iconWord(project: Project): string | null {
    return projectKindIconWord(project.project_type);
  }

  /** The first document when the project has one, else its terminal. */
  protected openProject(project: Project): void {
    const tabs = this.docs.tabs(project);
    if (tabs.length > 0) void this.docs.open(project, tabs[0]);
    else void this.pty.openProjectShell(project);
  }

  // Failures of these reach the error log as unhandled rejections.
  protected start(project: Project): void {
    void this.pty.startProject(project);
  }

  protected stop(project: Project): void {
    void this.pty.stopProject(project);
  }

  protected restart(project: Project): void {
    void this.pty.restartProject(project);
  }

  protected openTerminal(project: Project): void {
    void this.pty.openProjectShell(project);
  }

  protected openSwagger(project: Project): void {
    if (this.runs.isProjectRunning(project)) void this.docs.swagger(project);
  }

  protected dragStart(event: PointerEvent, id: string): void {
    if (!this.drag.start(event.button, id)) return;
    event.preventDefault();
    (event.currentTarget as HTMLElement).setPointerCapture(event.pointerId);
  }

  protected dragMove(event: PointerEvent): void {
    if (this.drag.draggingId() === null) return;
    // The grip holds the pointer, so the row under it is looked up by position.
    const under = document.elementFromPoint(event.clientX, event.clientY);
    const row = under?.closest<HTMLElement>('[data-project-id]');
    this.drag.over(row?.dataset['projectId'] ?? null);
  }

  protected dragEnd(event: PointerEvent): void {
    if (this.drag.draggingId() === null) return;
    this.release(event);
    const move = this.drag.end();
    if (move) this.reorder.emit(move);
  }

  protected dragCancel(event: PointerEvent): void {
    this.release(event);
    this.drag.cancel();
  }

  private release(event: PointerEvent): void {
    const grip = event.currentTarget as HTMLElement;
    if (grip.hasPointerCapture(event.pointerId)) grip.releasePointerCapture(event.pointerId);
  }
}
