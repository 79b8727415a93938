import {
  AfterViewInit,
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  ErrorHandler,
  computed,
  inject,
  input,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { PtyService } from '../runs/pty.service';
import { RunStateService } from '../runs/run-state.service';
import { projectRunId } from '../runs/runner-rules';
import { cropImage } from './crop-image';
import { WorkspaceMarkComponent } from './workspace-mark.component';
import { WorkspaceService } from './workspace.service';
import { WORKSPACE_ICON_CHOICES, Workspace, WorkspaceIcon, defaultWorkspaceIcon, normalizeIcon } from './workspace.model';

export const MAX_IMAGE_BYTES = 2_000_000;

@Component({
  selector: 'app-workspace-editor',
  imports: [ModalDirective, IconComponent, WorkspaceMarkComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="onEscape()">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="workspace-editor-title" (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="workspace-editor-title">{{ workspace() ? 'Edit workspace' : 'New workspace' }}</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        @if (!workspace()) {
          <p class="dialog-text">Start empty, then add project folders from anywhere.</p>
        }
        <label class="field">
          <span class="field-label">Name</span>
          <input #nameField class="input" type="text" maxlength="80" [value]="name()"
            (input)="name.set($any($event.target).value)" (keydown.enter)="save()" />
        </label>
        <div class="segmented" role="tablist">
          <button type="button" role="tab" [class.active]="tab() === 'icons'" [attr.aria-selected]="tab() === 'icons'"
            (click)="tab.set('icons')">Icons</button>
          <button type="button" role="tab" [class.active]="tab() === 'upload'" [attr.aria-selected]="tab() === 'upload'"
            (click)="tab.set('upload')">Upload</button>
        </div>
        @if (tab() === 'icons') {
          <div class="icon-grid">
            @for (choice of choices; track choice) {
              <button type="button" class="icon-choice" [attr.aria-label]="choice" [title]="choice"
                [class.active]="icon().kind === 'lucide' && $any(icon()).name === choice" (click)="chooseIcon(choice)">
                <app-icon [name]="choice" [size]="18" />
              </button>
            }
          </div>
        } @else {
          <div class="upload-row">
            <span class="mark-box mark-box-large" [class.is-picture]="icon().kind === 'image'">
              <app-workspace-mark [icon]="icon()" [size]="22" />
            </span>
            <button type="button" class="btn" (click)="fileInput.click()"><app-icon name="upload" /> Choose image</button>
            <input #fileInput type="file" hidden accept="image/png,image/jpeg,image/webp,image/gif"
              (change)="chooseFile($any($event.target))" />
          </div>
          <p class="field-help">PNG, JPG, WEBP, or GIF. Cropped to 64px.</p>
        }
        @if (error()) {
          <p class="form-error" role="alert">{{ error() }}</p>
        }
        <div class="dialog-actions">
          @if (confirming()) {
            <div class="delete-confirm">
              <p>
                Delete <strong>{{ workspace()!.name }}</strong>? Its {{ projectCount() }}
                {{ projectCount() === 1 ? 'project folder stays' : 'project folders stay' }} on disk. Quelto forgets their
                commands and runners.
                @if (runningCount() === 1) {
                  1 running project will be stopped.
                } @else if (runningCount() > 1) {
                  {{ runningCount() }} running projects will be stopped.
                }
              </p>
              <div class="dialog-buttons">
                <button type="button" class="btn" (click)="confirming.set(false)">Keep it</button>
                <button type="button" class="btn btn-danger" [disabled]="deleting()" (click)="deleteWorkspace()">
                  Delete workspace
                </button>
              </div>
            </div>
          } @else {
            @if (workspace()) {
              <button type="button" class="btn btn-danger-quiet" (click)="confirming.set(true)">
                <app-icon name="trash-2" /> Delete
              </button>
            }
            <span class="spacer"></span>
            <button type="button" class="btn" (click)="closed.emit()">Cancel</button>
            <button type="button" class="btn btn-primary" [disabled]="name().trim() === ''" (click)="save()">
              {{ workspace() ? 'Save' : 'Create' }}
            </button>
          }
        </div>
      </div>
    </dialog>
  `,
})
export class WorkspaceEditorComponent implements AfterViewInit {
  readonly workspace = input<Workspace | null>(null);
  readonly closed = output<void>();

  private readonly workspaces = inject(WorkspaceService);
  private readonly pty = inject(PtyService);
  private readonly runs = inject(RunStateService);
  private readonly errors = inject(ErrorHandler);
  private readonly nameField = viewChild.required<ElementRef<HTMLInputElement>>('nameField');

  protected readonly choices = WORKSPACE_ICON_CHOICES;
  protected readonly name = signal('');
  protected readonly icon = signal<WorkspaceIcon>(defaultWorkspaceIcon);
  protected readonly tab = signal<'icons' | 'upload'>('icons');
  protected readonly error = signal<string | null>(null);
  protected readonly confirming = signal(false);
  protected readonly deleting = signal(false);
  protected readonly projectCount = computed(() => this.workspace()?.projects.length ?? 0);
  /** The runs the delete stops: those no other workspace holds. */
  protected readonly runningCount = computed(() => {
    const workspace = this.workspace();
    if (!workspace) return 0;
    const held = new Set(
      this.workspaces
        .workspaces()
        .filter((w) => w.id !== workspace.id)
        .flatMap((w) => w.projects.map((p) => projectRunId(p))),
    );
    const runs = workspace.projects.filter((p) => this.runs.isProjectRunning(p)).map((p) => projectRunId(p));
    return new Set(runs.filter((run) => !held.has(run))).size;
  });

  ngAfterViewInit(): void {
    const workspace = this.workspace();
    if (workspace) {
      const icon = normalizeIcon(workspace.icon);
      this.name.set(workspace.name);
      this.icon.set(icon);
      this.tab.set(icon.kind === 'image' ? 'upload' : 'icons');
    }
    this.nameField().nativeElement.focus();
  }

  protected onEscape(): void {
    if (this.confirming()) this.confirming.set(false);
    else this.closed.emit();
  }

  protected chooseIcon(name: string): void {
    this.icon.set({ kind: 'lucide', name });
    this.tab.set('icons');
    this.error.set(null);
  }

  protected async chooseFile(inputElement: HTMLInputElement): Promise<void> {
    const file = inputElement.files?.[0];
    inputElement.value = '';
    if (!file) return;
    if (!file.type.startsWith('image/')) return this.error.set('Choose an image file.');
    if (file.size > MAX_IMAGE_BYTES) return this.error.set('Image must be under 2 MB.');
    try {
      this.icon.set({ kind: 'image', dataUrl: await cropImage(file, 64) });
      this.error.set(null);
    } catch {
      this.error.set('Could not read that image.');
    }
  }

  protected async save(): Promise<void> {
    const name = this.name().trim();
    if (name === '') return this.error.set('Name is required.');
    const workspace = this.workspace();
    try {
      if (workspace) await this.workspaces.updateWorkspace(workspace.id, { name, icon: this.icon() });
      else await this.workspaces.createEmptyWorkspace(name, this.icon());
      this.closed.emit();
    } catch (reason) {
      this.errors.handleError(reason);
    }
  }

  protected async deleteWorkspace(): Promise<void> {
    const workspace = this.workspace();
    if (!workspace || this.deleting()) return;
    this.deleting.set(true);
    try {
      const remaining = this.workspaces
        .workspaces()
        .filter((w) => w.id !== workspace.id)
        .flatMap((w) => w.projects);
      await this.pty.releaseProjects(workspace.projects, remaining);
      await this.workspaces.deleteWorkspace(workspace.id);
      this.closed.emit();
    } catch (reason) {
      this.deleting.set(false);
      this.errors.handleError(reason);
    }
  }
}
