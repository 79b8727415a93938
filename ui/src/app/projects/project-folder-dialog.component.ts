import { AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, inject, input, output, signal, viewChild } from '@angular/core';
import { DESKTOP_HOST } from '../core/host/host-bridge';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { WorkspaceService } from '../workspaces/workspace.service';

@Component({
  selector: 'app-project-folder-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="add-project-title"
        (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="add-project-title">Add project</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        <p class="dialog-text">Pick one project folder. It can live outside this workspace.</p>
        <!-- The label names the field alone; wrapped around Browse it would name it "Folder Browse". -->
        <div class="field">
          <label class="field-label" for="project-folder-field">Folder</label>
          <span class="field-with-button">
            <input #folderField id="project-folder-field" class="input" type="text" placeholder="/path/to/project"
              spellcheck="false" autocomplete="off" [value]="path()" (input)="path.set($any($event.target).value)"
              (keydown.enter)="add()" />
            @if (desktop) {
              <button type="button" class="btn" (click)="browse()">Browse</button>
            }
          </span>
        </div>
        @if (error()) {
          <p class="form-error" role="alert">{{ error() }}</p>
        }
        <div class="dialog-actions">
          <span class="spacer"></span>
          <button type="button" class="btn" (click)="closed.emit()">Cancel</button>
          <button type="button" class="btn btn-primary" [disabled]="path().trim() === ''" (click)="add()">Add</button>
        </div>
      </div>
    </dialog>
  `,
})
export class ProjectFolderDialogComponent implements AfterViewInit {
  readonly workspaceId = input.required<string>();
  readonly closed = output<void>();

  protected readonly desktop = inject(DESKTOP_HOST);
  private readonly workspaces = inject(WorkspaceService);
  private readonly folderField = viewChild.required<ElementRef<HTMLInputElement>>('folderField');
  protected readonly path = signal('');
  protected readonly error = signal<string | null>(null);

  ngAfterViewInit(): void {
    this.folderField().nativeElement.focus();
  }

  protected async browse(): Promise<void> {
    const folder = await this.workspaces.pickFolder('Choose a project folder');
    if (folder === null) return;
    this.path.set(folder);
    this.error.set(null);
  }

  protected async add(): Promise<void> {
    this.error.set(null);
    try {
      await this.workspaces.addProject(this.workspaceId(), this.path());
      this.closed.emit();
    } catch (reason) {
      if (typeof reason === 'string' && reason.trim() !== '') this.error.set(reason);
      else if (reason instanceof Error && reason.message) this.error.set(reason.message);
      else this.error.set('Could not add this folder');
    }
  }
}
