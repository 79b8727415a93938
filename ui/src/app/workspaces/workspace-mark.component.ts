import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import { IconComponent } from '../core/icons/icon.component';
import { WorkspaceIcon } from './workspace.model';

@Component({
  selector: 'app-workspace-mark',
  imports: [IconComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    @if (picture(); as src) {
      <img [src]="src" alt="" />
    } @else {
      <app-icon [name]="iconName()" [size]="size()" />
    }
  `,
  styles: `
    :host {
      display: contents;
    }
    img {
      width: 100%;
      height: 100%;
      object-fit: cover;
      border-radius: inherit;
    }
  `,
})
export class WorkspaceMarkComponent {
  readonly icon = input.required<WorkspaceIcon>();
  readonly size = input(16);

  protected readonly picture = computed(() => {
    const icon = this.icon();
    return icon.kind === 'image' ? icon.dataUrl : null;
  });
  protected readonly iconName = computed(() => {
    const icon = this.icon();
    return icon.kind === 'lucide' ? icon.name : 'folder-kanban';
  });
}
