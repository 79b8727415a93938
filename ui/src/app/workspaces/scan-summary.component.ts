import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { ModalDirective } from '../core/dialogs/modal.directive';
import { IconComponent } from '../core/icons/icon.component';
import { projectKindLabel } from './project-kinds';
import { ScanResult } from './workspace.model';

@Component({
  selector: 'app-scan-summary',
  imports: [ModalDirective, IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <dialog class="backdrop" appModal (click)="closed.emit()" (closeRequest)="closed.emit()">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="scan-summary-title" (click)="$event.stopPropagation()">
        <div class="dialog-head">
          <h2 id="scan-summary-title">{{ workspace() }}</h2>
          <button type="button" class="icon-btn" aria-label="Close" (click)="closed.emit()"><app-icon name="x" /></button>
        </div>
        <div class="dialog-scroll">
          @let found = report().projects;
          @if (found.length === 0) {
            <p class="dialog-text">
              No projects were found in this folder. Quelto recognizes folders with angular.json, package.json, pom.xml,
              build.gradle, Cargo.toml, go.mod or pubspec.yaml. Choose the folder that contains your projects, or add a
              project folder with Add project.
            </p>
          } @else {
            <p class="dialog-text">
              @if (report().root_is_project) {
                This folder is a project itself, so it was added as the only project.
              } @else {
                Found {{ found.length }} {{ found.length === 1 ? 'project' : 'projects' }}. Click a command later to change it.
              }
            </p>
            <ul class="scan-list">
              @for (project of found; track $index) {
                <li>
                  <app-icon name="check" [size]="14" />
                  <span class="scan-name" [title]="project.name">{{ project.name }}</span>
                  <span class="scan-kind">{{ kindLabel(project.project_type) }}</span>
                  <code class="scan-command" [title]="project.default_command">{{ project.default_command }}</code>
                </li>
              }
            </ul>
          }
          @let skipped = report().skipped;
          @if (skipped.length > 0) {
            <details class="scan-skipped">
              <summary>{{ skipped.length }} {{ skipped.length === 1 ? 'folder was' : 'folders were' }} skipped</summary>
              <ul>
                @for (folder of skipped; track $index) {
                  <li><span class="scan-name" [title]="folder.name">{{ folder.name }}</span> <span class="scan-reason">{{ folder.reason }}</span></li>
                }
              </ul>
            </details>
          }
        </div>
        <div class="dialog-actions">
          <button type="button" class="btn btn-primary" (click)="closed.emit()">Done</button>
        </div>
      </div>
    </dialog>
  `,
})
export class ScanSummaryComponent {
  readonly workspace = input('');
  readonly report = input.required<ScanResult>();
  readonly closed = output<void>();
  protected readonly kindLabel = projectKindLabel;
}
