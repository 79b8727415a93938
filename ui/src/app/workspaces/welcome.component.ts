import { ChangeDetectionStrategy, Component, output } from '@angular/core';
import { IconComponent } from '../core/icons/icon.component';

@Component({
  selector: 'app-welcome',
  imports: [IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <section class="welcome">
      <span class="welcome-mark"><app-icon name="folder-kanban" [size]="32" /></span>
      <h1>Welcome to Quelto</h1>
      <p class="welcome-lead">
        Point Quelto at the folder that holds your projects. It finds each one and gives you one place to run them.
      </p>
      <ul class="welcome-points">
        <li>
          <app-icon name="play" />
          <span><strong>Start and stop</strong> Angular, Node, Spring Boot, Java, Go, Rust and Flutter projects with the right command.</span>
        </li>
        <li>
          <app-icon name="cable" />
          <span><strong>Free ports</strong> for every service, so two projects never fight over 4200.</span>
        </li>
        <li>
          <app-icon name="git-branch" />
          <span><strong>Git, environment files and docs</strong> for each project, next to its terminal.</span>
        </li>
      </ul>
      <div class="welcome-actions">
        <button type="button" class="btn btn-primary" (click)="importFolder.emit()">
          <app-icon name="folder-plus" /> Import a folder of projects
        </button>
        <button type="button" class="btn" (click)="importCodeWorkspace.emit()">
          <app-icon name="file-code" /> Import a VS Code workspace
        </button>
        <button type="button" class="btn" (click)="createWorkspace.emit()">Create an empty workspace</button>
      </div>
    </section>
  `,
})
export class WelcomeComponent {
  readonly importFolder = output<void>();
  readonly importCodeWorkspace = output<void>();
  readonly createWorkspace = output<void>();
}
