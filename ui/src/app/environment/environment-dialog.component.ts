import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { Project } from '../workspaces/workspace.model';
import { EnvFile, EnvFormat, EnvSlot, envFileNames, envFormatNote, envKeyParts, mergeEnvFile, missingEnvSlots } from './env-rules';
import { EnvironmentService } from './environment.service';

interface Addition {
  key: string;
  value: string;
}

const EMPTY_ADDITION: Addition = { key: '', value: '' };

function draftKey(path: string, key: string): string {
  return `${path}\u0000${key}`;
}

@Component({
  selector: 'app-environment-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog env-dialog" role="dialog" aria-modal="true" aria-labelledby="env-title" (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="env-title">Environment</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        <p class="dialog-text env-project">{{ project().name }}</p>
        @if (error(); as message) {
          <p class="form-error" role="alert">{{ message }}</p>
        }
        <div class="dialog-scroll">
          @if (loading()) {
            <p class="env-loading">Loading environment files…</p>
          } @else {
            @for (file of files(); track file.path) {
              <section class="env-file" [attr.aria-label]="fileName(file.path)">
                <div class="env-file-head">
                  <strong>{{ file.label }}</strong>
                  <code class="env-path" [title]="file.path">{{ file.path }}</code>
                </div>
                @if (note(file.format); as text) {
                  <p class="env-note">{{ text }}</p>
                }
                @if (file.error !== undefined && file.error !== null) {
                  <p class="env-file-error">{{ file.error }}</p>
                } @else {
                  @for (variable of file.variables; track $index) {
                    <div class="env-row">
                      @let parts = keyParts(variable.key);
                      <span class="env-key" [title]="variable.key"><span class="env-key-head">{{ parts[0] }}</span><span class="env-key-tail">{{ parts[1] }}</span></span>
                      <input class="input" type="text" spellcheck="false" autocomplete="off"
                        [attr.aria-label]="valueName(file.path, variable.key)" [value]="shownValue(file.path, variable.key, variable.value)"
                        (input)="setDraft(file.path, variable.key, $any($event.target).value)" />
                      <button type="button" class="btn" [disabled]="!changed(file.path, variable.key, variable.value)"
                        (click)="saveDraft(file, variable.key)">Save</button>
                      <button type="button" class="btn env-delete" (click)="remove(file, variable.key)">Delete</button>
                    </div>
                  } @empty {
                    <p class="env-empty">No variables in this file.</p>
                  }
                  <div class="env-row">
                    <input class="input" type="text" placeholder="Name" spellcheck="false" autocomplete="off"
                      [attr.aria-label]="'New variable in ' + fileName(file.path)" [value]="addition(file.path).key"
                      (input)="setAddition(file.path, 'key', $any($event.target).value)" />
                    <input class="input" type="text" placeholder="Value" spellcheck="false" autocomplete="off"
                      [attr.aria-label]="'New value in ' + fileName(file.path)" [value]="addition(file.path).value"
                      (input)="setAddition(file.path, 'value', $any($event.target).value)" />
                    <button type="button" class="btn" (click)="addTo(file.path, file.format)">Add</button>
                    <span></span>
                  </div>
                }
              </section>
            }
            @if (files().length === 0 && !creating()) {
              <p class="env-empty">No environment files yet.</p>
            }
            @if (slots().length > 0) {
              <div class="env-slots">
                @for (slot of slots(); track slot.path) {
                  <button type="button" class="btn" (click)="create(slot)"><app-icon name="plus" /> Add {{ slot.label }}</button>
                }
              </div>
            }
            @if (creating(); as slot) {
              <section class="env-file" [attr.aria-label]="fileName(slot.path)">
                <div class="env-file-head">
                  <strong>{{ slot.label }}</strong>
                  <code class="env-path" [title]="slot.path">{{ slot.path }}</code>
                </div>
                @if (note(slot.format); as text) {
                  <p class="env-note">{{ text }}</p>
                }
                <div class="env-row">
                  <input class="input" type="text" placeholder="Name" spellcheck="false" autocomplete="off"
                    aria-label="New variable name" [value]="addition(slot.path).key"
                    (input)="setAddition(slot.path, 'key', $any($event.target).value)" />
                  <input class="input" type="text" placeholder="Value" spellcheck="false" autocomplete="off"
                    aria-label="New variable value" [value]="addition(slot.path).value"
                    (input)="setAddition(slot.path, 'value', $any($event.target).value)" />
                  <button type="button" class="btn" (click)="addCreating(slot)">Add</button>
                  <span></span>
                </div>
              </section>
            }
          }
        </div>
      </div>
    </dialog>
  `,
})
export class EnvironmentDialogComponent {
  readonly project = input.required<Project>();
  readonly closed = output<void>();

  private readonly environment = inject(EnvironmentService);
  protected readonly files = signal<readonly EnvFile[]>([]);
  protected readonly loading = signal(true);
  protected readonly error = signal<string | null>(null);
  protected readonly drafts = signal<ReadonlyMap<string, string>>(new Map());
  protected readonly additions = signal<ReadonlyMap<string, Addition>>(new Map());
  protected readonly creating = signal<EnvSlot | null>(null);

  protected readonly slots = computed(() =>
    missingEnvSlots(
      this.project().project_type,
      this.files().map((file) => file.path),
      this.creating()?.path ?? null,
    ),
  );

  /** Names that tell files with one label apart, by path. */
  private readonly fileNames = computed(() => {
    const creating = this.creating();
    return envFileNames(creating ? [...this.files(), creating] : this.files());
  });

  /** Keys that occur in more than one file; their fields name the file too. */
  private readonly sharedKeys = computed(() => {
    const seen = new Set<string>();
    const shared = new Set<string>();
    for (const file of this.files()) {
      for (const key of new Set(file.variables.map((variable) => variable.key))) {
        if (seen.has(key)) shared.add(key);
        seen.add(key);
      }
    }
    return shared;
  });

  /** Counts the projects shown; answers meant for an earlier one are dropped. */
  private generation = 0;

  constructor() {
    // The page may hand the open dialog another project (the command palette);
    // the files, drafts and slots of the first must not be saved into it.
    effect(() => {
      const project = this.project();
      untracked(() => void this.load(project));
    });
  }

  private async load(project: Project): Promise<void> {
    const generation = ++this.generation;
    this.files.set([]);
    this.drafts.set(new Map());
    this.additions.set(new Map());
    this.creating.set(null);
    this.loading.set(true);
    this.error.set(null);
    try {
      const files = await this.environment.list(project);
      if (generation === this.generation) this.files.set(files);
    } catch (reason) {
      if (generation === this.generation) {
        this.error.set(reason instanceof Error ? reason.message : 'Could not read environment files');
      }
    } finally {
      if (generation === this.generation) this.loading.set(false);
    }
  }

  protected fileName(path: string): string {
    return this.fileNames().get(path) ?? path;
  }

  protected valueName(path: string, key: string): string {
    return this.sharedKeys().has(key) ? `${key} value in ${this.fileName(path)}` : `${key} value`;
  }

  protected keyParts(key: string): [string, string] {
    return envKeyParts(key);
  }

  protected note(format: EnvFormat): string | null {
    return envFormatNote(format);
  }

  protected shownValue(path: string, key: string, value: string): string {
    return this.drafts().get(draftKey(path, key)) ?? value;
  }

  protected changed(path: string, key: string, value: string): boolean {
    const draft = this.drafts().get(draftKey(path, key));
    return draft !== undefined && draft !== value;
  }

  protected setDraft(path: string, key: string, text: string): void {
    this.drafts.update((drafts) => new Map(drafts).set(draftKey(path, key), text));
  }

  protected addition(path: string): Addition {
    return this.additions().get(path) ?? EMPTY_ADDITION;
  }

  protected setAddition(path: string, field: keyof Addition, text: string): void {
    this.additions.update((additions) => new Map(additions).set(path, { ...this.addition(path), [field]: text }));
  }

  protected create(slot: EnvSlot): void {
    this.creating.set(slot);
    this.error.set(null);
  }

  protected async saveDraft(file: EnvFile, key: string): Promise<void> {
    const draft = this.drafts().get(draftKey(file.path, key));
    if (draft === undefined) return;
    await this.save(file.path, file.format, key, draft);
  }

  protected async addTo(path: string, format: EnvFormat): Promise<void> {
    const { key, value } = this.addition(path);
    if (await this.save(path, format, key, value)) this.clearAddition(path);
  }

  protected async addCreating(slot: EnvSlot): Promise<void> {
    const { key, value } = this.addition(slot.path);
    if (!(await this.save(slot.path, slot.format, key, value))) return;
    if (this.creating()?.path === slot.path) this.creating.set(null);
    this.clearAddition(slot.path);
  }

  protected async remove(file: EnvFile, key: string): Promise<void> {
    const generation = this.generation;
    this.error.set(null);
    try {
      const saved = await this.environment.remove(this.project(), file.path, key);
      if (generation === this.generation) this.merge(saved);
    } catch (reason) {
      if (generation !== this.generation) return;
      this.error.set(reason instanceof Error ? reason.message : 'Could not delete the variable');
    }
  }

  /** Saves one variable; true when the back end took it. */
  private async save(path: string, format: EnvFormat, key: string, value: string): Promise<boolean> {
    const generation = this.generation;
    this.error.set(null);
    try {
      const saved = await this.environment.save(this.project(), path, format, key, value);
      if (generation !== this.generation) return false;
      this.merge(saved);
    } catch (reason) {
      if (generation !== this.generation) return false;
      this.error.set(reason instanceof Error ? reason.message : 'Could not save the variable');
      return false;
    }
    const saved = draftKey(path, key.trim());
    this.drafts.update((drafts) => {
      const next = new Map(drafts);
      next.delete(saved);
      return next;
    });
    return true;
  }

  private merge(file: EnvFile): void {
    this.files.update((files) => mergeEnvFile(files, file));
  }

  private clearAddition(path: string): void {
    this.additions.update((additions) => new Map(additions).set(path, EMPTY_ADDITION));
  }
}
