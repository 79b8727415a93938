import { ChangeDetectionStrategy, Component, inject, input, output } from '@angular/core';
import { IconComponent } from '../core/icons/icon.component';
import { PortBookService } from '../runs/port-book.service';

@Component({
  selector: 'app-topbar',
  imports: [IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <header class="topbar">
      <div class="brand">
        <span class="brand-mark"><app-icon name="folder-kanban" [size]="18" /></span>
        <span class="brand-name">Quelto</span>
      </div>
      <button type="button" class="palette-trigger" aria-keyshortcuts="Control+K Meta+K" (click)="palette.emit()">
        <app-icon name="search" [size]="15" />
        <span class="palette-placeholder">Search projects and actions</span>
        <kbd>{{ keyHint }}</kbd>
      </button>
      <div class="topbar-actions">
        @if (showTerminal()) {
          <button type="button" class="icon-btn" aria-label="Show terminal" title="Terminal (Ctrl+\`)" (click)="terminal.emit()">
            <app-icon name="square-terminal" />
          </button>
        }
        <button type="button" class="icon-btn" aria-label="Ports" title="Ports" (click)="ports.emit()">
          <app-icon name="cable" />
          @if (portBook.leases().length > 0) {
            <span class="badge">{{ portBook.leases().length }}</span>
          }
        </button>
        <button type="button" class="icon-btn" aria-label="Settings" title="Settings" (click)="settings.emit()">
          <app-icon name="settings" />
        </button>
      </div>
    </header>
  `,
})
export class TopbarComponent {
  readonly showTerminal = input(false);
  readonly palette = output<void>();
  readonly ports = output<void>();
  readonly terminal = output<void>();
  readonly settings = output<void>();

  protected readonly portBook = inject(PortBookService);
  protected readonly keyHint = /Mac|iPhone|iPad/.test(navigator.userAgent) ? 'Cmd K' : 'Ctrl K';
}
