import { ChangeDetectionStrategy, Component, ElementRef, afterRenderEffect, computed, inject, output, signal } from '@angular/core';
import { IconComponent } from '../core/icons/icon.component';
import { RunStateService } from '../runs/run-state.service';
import { WorkspaceEditorComponent } from './workspace-editor.component';
import { WorkspaceMarkComponent } from './workspace-mark.component';
import { WorkspaceService } from './workspace.service';
import { Workspace } from './workspace.model';

@Component({
  selector: 'app-workspace-row',
  imports: [IconComponent, WorkspaceMarkComponent, WorkspaceEditorComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <nav class="workspace-row" aria-label="Workspaces" (click)="$event.stopPropagation()">
      <ul class="workspace-cards">
        @for (workspace of workspaces.workspaces(); track workspace.id) {
          @let active = workspace.id === workspaces.activeWorkspace()?.id;
          <li class="workspace-card" [class.active]="active">
            <button type="button" class="workspace-select" [attr.aria-current]="active ? 'true' : null" (click)="select(workspace)">
              <span class="mark-box" [class.is-picture]="workspace.icon.kind === 'image'">
                <app-workspace-mark [icon]="workspace.icon" [size]="16" />
              </span>
              <span class="workspace-text">
                <span class="workspace-name" [title]="workspace.name">{{ workspace.name }}</span>
                <span class="workspace-meta">{{ meta(workspace, active) }}</span>
              </span>
            </button>
            <button type="button" class="icon-btn icon-btn-small workspace-edit" title="Edit workspace"
              [attr.aria-label]="'Edit ' + workspace.name" (click)="edit.emit(workspace)">
              <app-icon name="pencil" [size]="12" />
            </button>
          </li>
        } @empty {
          <li class="workspace-empty">Create a workspace or import a folder.</li>
        }
      </ul>
      <div class="workspace-row-actions">
        <button type="button" class="btn btn-quiet" (click)="creating.set(true)"><app-icon name="plus" /> New workspace</button>
        <button type="button" class="btn btn-quiet" (click)="workspaces.createWorkspaceFromFolder()">
          <app-icon name="folder-plus" /> Import folder
        </button>
        <button type="button" class="btn btn-quiet" title="Import the folders of a VS Code, Cursor or Windsurf .code-workspace file"
          (click)="workspaces.createWorkspaceFromCodeWorkspace()">
          <app-icon name="file-code" /> Import .code-workspace
        </button>
      </div>
    </nav>
    @if (creating()) {
      <app-workspace-editor [workspace]="null" (closed)="creating.set(false)" />
    }
  `,
})
export class WorkspaceRowComponent {
  readonly selected = output<string>();
  readonly edit = output<Workspace>();

  protected readonly workspaces = inject(WorkspaceService);
  private readonly runs = inject(RunStateService);
  protected readonly creating = signal(false);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);

  constructor() {
    // A workspace made active elsewhere (created, imported, chosen in the
    // palette) may sit past the end of a long row: bring its card into view.
    afterRenderEffect(() => {
      if (this.shownActiveId() !== null) this.revealActiveCard();
    });
  }

  /** The active workspace's id once its card is in the list. */
  private readonly shownActiveId = computed(() => {
    const id = this.workspaces.activeWorkspace()?.id;
    return id !== undefined && this.workspaces.workspaces().some((workspace) => workspace.id === id) ? id : null;
  });

  private revealActiveCard(): void {
    const list = this.host.nativeElement.querySelector<HTMLElement>('.workspace-cards');
    const card = list?.querySelector<HTMLElement>('.workspace-card.active');
    if (!list || !card) return;
    const box = list.getBoundingClientRect();
    const at = card.getBoundingClientRect();
    if (at.left < box.left) list.scrollLeft -= box.left - at.left;
    else if (at.right > box.right) list.scrollLeft += Math.min(at.right - box.right, at.left - box.left);
  }

  protected meta(workspace: Workspace, active: boolean): string {
    const n = workspace.projects.length;
    let text = `${n} ${n === 1 ? 'project' : 'projects'}`;
    if (active) {
      const running = workspace.projects.filter((p) => this.runs.isProjectRunning(p)).length;
      if (running > 0) text += ` · ${running} running`;
    }
    return text;
  }

  protected select(workspace: Workspace): void {
    this.workspaces.selectWorkspace(workspace);
    this.selected.emit(workspace.id);
  }
}
