import { ChangeDetectionStrategy, Component, inject, output } from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { PortBookService } from './port-book.service';

/** The booked ports as the port book holds them. */
@Component({
  selector: 'app-ports-dialog',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog ports-dialog" role="dialog" aria-modal="true" aria-labelledby="ports-title"
        (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="ports-title">Ports</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        @if (ports.leases().length === 0) {
          <p class="dialog-text">No services are using a port.</p>
        } @else {
          <table class="ports-table">
            <thead><tr><th>Port</th><th>Project</th><th>Status</th></tr></thead>
            <tbody>
              @for (lease of ports.leases(); track lease.project_id) {
                <tr>
                  <td class="port-number">{{ lease.port }}</td>
                  <td><strong>{{ lease.project_name }}</strong><code class="port-command">{{ lease.command }}</code></td>
                  <td class="port-status">
                    {{ lease.listening ? 'Listening' : 'Assigned' }}
                    @if (lease.moved) {
                      <span class="port-moved">Moved from {{ lease.preferred }}</span>
                    }
                  </td>
                </tr>
              }
            </tbody>
          </table>
        }
      </div>
    </dialog>
  `,
})
export class PortsDialogComponent {
  protected readonly ports = inject(PortBookService);
  readonly closed = output<void>();
}
