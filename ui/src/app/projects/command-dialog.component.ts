import { ChangeDetectionStrategy, OnInit, afterNextRender, Component, ElementRef, computed, inject, input, output, signal, viewChildren } from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { hasWaitCycle } from '../runs/runner-rules';
import { WorkspaceService } from '../workspaces/workspace.service';
import { Project, Runner } from '../workspaces/workspace.model';
import { canSaveRunners, editableRunners, removeRunner, runnerLabel } from './runner-editing';

/** The start commands of one project: each runs in its own terminal, optionally after another is ready. */
@Component({
  selector: 'app-command-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog command-dialog" role="dialog" aria-modal="true" aria-labelledby="command-dialog-title"
        (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="command-dialog-title">Start commands</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        <div class="dialog-scroll">
          <p class="dialog-text">{{ project().name }}. Each command opens its own terminal.</p>
          <div class="runner-rows">
            @for (runner of runners(); track runner.id; let n = $index) {
              <div class="runner-row">
                <input #commandField class="input runner-command" type="text" spellcheck="false" autocomplete="off"
                  [attr.aria-label]="'Command ' + (n + 1)" [value]="runner.command"
                  (input)="setCommand(runner.id, $any($event.target).value)" />
                <select class="input runner-wait" [attr.aria-label]="'When command ' + (n + 1) + ' starts'"
                  (change)="setWait(runner.id, $any($event.target).value)">
                  <option value="" [selected]="runner.waitsFor === null">Starts immediately</option>
                  @for (other of runners(); track other.id) {
                    @if (other.id !== runner.id) {
                      <option [value]="other.id" [selected]="runner.waitsFor === other.id">After {{ label(other) }} is ready</option>
                    }
                  }
                </select>
                @if (runners().length > 1) {
                  <button type="button" class="icon-btn" title="Remove command" [attr.aria-label]="'Remove command ' + (n + 1)"
                    (click)="remove(runner.id)"><app-icon name="trash-2" [size]="14" /></button>
                }
              </div>
            }
          </div>
          <button type="button" class="btn runner-add" (click)="add()"><app-icon name="plus" /> Add command</button>
          @if (cycle()) {
            <p class="form-error" role="alert">Runners cannot wait on each other.</p>
          }
        </div>
        <div class="dialog-actions">
          <span class="spacer"></span>
          <button type="button" class="btn" (click)="closed.emit()">Cancel</button>
          <button type="button" class="btn btn-primary" [disabled]="!canSave()" (click)="save()">Save</button>
        </div>
      </div>
    </dialog>
  `,
})
export class CommandDialogComponent implements OnInit {
  readonly project = input.required<Project>();
  readonly workspaceId = input.required<string>();
  readonly closed = output<void>();

  private readonly workspaces = inject(WorkspaceService);
  private readonly commandFields = viewChildren<ElementRef<HTMLInputElement>>('commandField');
  protected readonly runners = signal<Runner[]>([]);
  protected readonly cycle = computed(() => hasWaitCycle(this.runners()));
  protected readonly canSave = computed(() => canSaveRunners(this.runners()));
  protected readonly label = runnerLabel;

  constructor() {
    afterNextRender(() => {
      const first = this.commandFields()[0]?.nativeElement;
      first?.focus();
      first?.select();
    });
  }

  ngOnInit(): void {
    // The stored record, which may be newer than the row that opened the dialog.
    const given = this.project();
    const stored = this.workspaces
      .workspaces()
      .find((w) => w.id === this.workspaceId())
      ?.projects.find((p) => p.id === given.id);
    this.runners.set(editableRunners(stored ?? given));
  }

  protected setCommand(id: string, command: string): void {
    this.runners.update((list) => list.map((runner) => (runner.id === id ? { ...runner, command } : runner)));
  }

  protected setWait(id: string, waitsFor: string): void {
    this.runners.update((list) => list.map((runner) => (runner.id === id ? { ...runner, waitsFor: waitsFor || null } : runner)));
  }

  protected add(): void {
    this.runners.update((list) => [...list, { id: crypto.randomUUID(), command: '', waitsFor: null }]);
  }

  protected remove(id: string): void {
    this.runners.update((list) => removeRunner(list, id));
  }

  protected async save(): Promise<void> {
    if (!this.canSave()) return;
    await this.workspaces.updateProjectRunners(this.workspaceId(), this.project().id, this.runners());
    this.closed.emit();
  }
}
