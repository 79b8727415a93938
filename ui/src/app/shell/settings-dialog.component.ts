import { ChangeDetectionStrategy, Component, inject, output, signal } from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { EDITOR_PRESETS, EditorService } from '../core/settings/editor.service';
import { ThemeService } from '../core/settings/theme.service';
import { SupportService } from '../core/support/support.service';

const CUSTOM = 'Custom';

@Component({
  selector: 'app-settings-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="settings-title" (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="settings-title">Settings</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        <div class="field-row">
          <span class="field-label">Theme</span>
          <div class="segmented">
            <button type="button" aria-label="Light theme" [class.active]="theme.theme() === 'light'"
              [attr.aria-pressed]="theme.theme() === 'light'" (click)="theme.set('light')">
              <app-icon name="sun" [size]="14" /> Light
            </button>
            <button type="button" aria-label="Dark theme" [class.active]="theme.theme() === 'dark'"
              [attr.aria-pressed]="theme.theme() === 'dark'" (click)="theme.set('dark')">
              <app-icon name="moon" [size]="14" /> Dark
            </button>
          </div>
        </div>
        <label class="field">
          <span class="field-label">Editor</span>
          <select class="input" (change)="choosePreset($any($event.target))">
            @for (preset of presets; track preset.label) {
              <option [value]="preset.label" [selected]="chosenPreset() === preset.label">{{ preset.label }}</option>
            }
            <option [value]="custom" [selected]="chosenPreset() === custom">{{ custom }}</option>
          </select>
        </label>
        <div class="field">
          <label class="field-label" for="editor-command-field">Editor command</label>
          <input id="editor-command-field" class="input" type="text" spellcheck="false" autocomplete="off"
            aria-describedby="editor-command-help" [value]="command()" (input)="typeCommand($any($event.target).value)" />
          <span id="editor-command-help" class="field-help">Quelto runs this command with the project folder. Example: code -n</span>
        </div>
        <details class="diagnostics" (toggle)="diagnosticsToggled($any($event.target).open)">
          <summary>Diagnostics</summary>
          <pre id="diagnostics">{{ diagnostics() }}</pre>
        </details>
      </div>
    </dialog>
  `,
})
export class SettingsDialogComponent {
  readonly closed = output<void>();

  protected readonly theme = inject(ThemeService);
  private readonly editor = inject(EditorService);
  private readonly support = inject(SupportService);
  protected readonly presets = EDITOR_PRESETS;
  protected readonly custom = CUSTOM;
  protected readonly command = signal(this.editor.command());
  protected readonly diagnostics = signal('');

  protected chosenPreset(): string {
    const command = this.command().trim();
    return EDITOR_PRESETS.find((preset) => preset.command === command)?.label ?? CUSTOM;
  }

  protected choosePreset(list: HTMLSelectElement): void {
    const preset = EDITOR_PRESETS.find((p) => p.label === list.value);
    if (preset) {
      this.command.set(preset.command);
      this.editor.set(preset.command);
    }
    // "Custom" changes nothing, so the list goes back to what the field holds:
    // the option bindings have not changed and would not put it back.
    list.value = this.chosenPreset();
  }

  protected typeCommand(text: string): void {
    this.command.set(text);
    if (text.trim() !== '') this.editor.set(text);
  }

  protected diagnosticsToggled(open: boolean): void {
    if (!open) return;
    this.diagnostics.set('Collecting…');
    this.support.report().then(
      (text) => this.diagnostics.set(text),
      () => this.diagnostics.set('Could not collect the diagnostics'),
    );
  }
}
