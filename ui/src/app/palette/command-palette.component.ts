import {
  AfterViewInit,
  ChangeDetectionStrategy,
  Component,
  ElementRef,
  afterRenderEffect,
  computed,
  input,
  output,
  signal,
  viewChild,
} from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import {
  PALETTE_ICONS,
  PaletteCommand,
  PaletteContext,
  PaletteGroup,
  groupPaletteCommands,
  pushHistory,
  readPaletteHistory,
  writePaletteHistory,
} from './palette-commands';

interface ShownEntry {
  command: PaletteCommand;
  index: number;
  text: string;
  icon: string;
}

interface ShownGroup {
  group: PaletteGroup;
  entries: ShownEntry[];
}

@Component({
  selector: 'app-command-palette',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop palette-backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div
        class="palette"
        role="dialog"
        aria-modal="true"
        aria-label="Command palette"
        tabindex="-1"
        (click)="$event.stopPropagation()"
        (keydown)="onKey($event)"
      >
        <div class="palette-search">
          <app-icon name="search" />
          <input
            #searchField
            type="text"
            role="combobox"
            aria-label="Search actions and projects"
            placeholder="Search actions and projects"
            spellcheck="false"
            autocomplete="off"
            aria-autocomplete="list"
            aria-expanded="true"
            aria-controls="palette-list"
            [attr.aria-activedescendant]="
              entryCount() > 0 ? 'palette-option-' + activeIndex() : null
            "
            [value]="query()"
            (input)="type($any($event.target).value)"
          />
        </div>
        @if (error(); as message) {
          <p class="palette-error" role="alert">{{ message }}</p>
        }
        <div #list id="palette-list" class="palette-list" role="listbox" aria-label="Actions">
          @for (shown of shownGroups(); track shown.group.id) {
            <ul
              class="palette-group"
              role="group"
              [attr.aria-labelledby]="'palette-group-' + shown.group.id"
            >
              <li
                class="palette-group-head"
                role="presentation"
                [id]="'palette-group-' + shown.group.id"
              >
                <span class="palette-group-label" [title]="shown.group.label">{{ shown.group.label }}</span>
                @if (shown.group.running) {
                  <span class="palette-running">Running</span>
                }
                @if (shown.group.hint) {
                  <span class="palette-group-hint" [title]="shown.group.hint">{{ shown.group.hint }}</span>
                }
              </li>
              @for (entry of shown.entries; track entry.index) {
                <li
                  class="palette-option"
                  role="option"
                  [id]="'palette-option-' + entry.index"
                  [class.active]="entry.index === activeIndex()"
                  [attr.aria-selected]="entry.index === activeIndex()"
                  (mousemove)="chosenIndex.set(entry.index)"
                  (click)="choose(entry.command)"
                >
                  <app-icon [name]="entry.icon" [size]="15" />
                  <span class="palette-option-text" [title]="entry.text">{{ entry.text }}</span>
                  @if (entry.command.hint) {
                    <span class="palette-option-hint">{{ entry.command.hint }}</span>
                  }
                </li>
              }
            </ul>
          } @empty {
            <p class="palette-empty">No matching actions</p>
          }
        </div>
        <p class="visually-hidden" aria-live="polite">
          {{ entryCount() }} {{ entryCount() === 1 ? 'result' : 'results' }}
        </p>
      </div>
    </dialog>
  `,
})
export class CommandPaletteComponent implements AfterViewInit {
  readonly commands = input.required<readonly PaletteCommand[]>();
  readonly context = input.required<PaletteContext>();
  readonly error = input<string | null>(null);
  readonly run = output<PaletteCommand>();
  readonly closed = output<void>();

  private readonly searchField = viewChild.required<ElementRef<HTMLInputElement>>('searchField');
  private readonly list = viewChild.required<ElementRef<HTMLElement>>('list');
  protected readonly query = signal('');
  protected readonly chosenIndex = signal(0);
  private readonly history = signal(readPaletteHistory());

  protected readonly shownGroups = computed<ShownGroup[]>(() => {
    let index = 0;
    return groupPaletteCommands(this.commands(), this.query(), this.history(), this.context()).map(
      (group) => ({
        group,
        entries: group.commands.map((command) => ({
          command,
          index: index++,
          text: group.short && command.action ? command.action : command.label,
          icon: PALETTE_ICONS[command.kind],
        })),
      }),
    );
  });

  private readonly entries = computed(() => this.shownGroups().flatMap((shown) => shown.entries));
  protected readonly entryCount = computed(() => this.entries().length);
  /** The list can shrink under the user (a project stops): the active entry stays within it. */
  protected readonly activeIndex = computed(() =>
    Math.min(this.chosenIndex(), Math.max(this.entryCount() - 1, 0)),
  );

  constructor() {
    afterRenderEffect(() => {
      const index = this.activeIndex();
      this.entryCount();
      const option = this.list().nativeElement.querySelector(`#palette-option-${index}`);
      option?.scrollIntoView({ block: 'nearest' });
    });
  }

  ngAfterViewInit(): void {
    this.searchField().nativeElement.focus();
  }

  protected type(text: string): void {
    this.query.set(text);
    this.chosenIndex.set(0);
  }

  protected onKey(event: KeyboardEvent): void {
    const count = this.entryCount();
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        if (count > 0) this.chosenIndex.set((this.activeIndex() + 1) % count);
        break;
      case 'ArrowUp':
        event.preventDefault();
        if (count > 0) this.chosenIndex.set((this.activeIndex() - 1 + count) % count);
        break;
      case 'Enter': {
        event.preventDefault();
        const entry = this.entries()[this.activeIndex()];
        if (entry) this.choose(entry.command);
        break;
      }
    }
  }

  protected choose(command: PaletteCommand): void {
    this.history.set(pushHistory(this.history(), command.id));
    writePaletteHistory(this.history());
    this.run.emit(command);
  }
}
