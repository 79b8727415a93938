import { Injectable, inject } from '@angular/core';
import { HostBridge } from '../host/host-bridge';

@Injectable({ providedIn: 'root' })
export class EditorLauncher {
  private readonly bridge = inject(HostBridge);

  /** Opens the folder with the editor command; the preview only writes the line to the console. */
  async openInEditor(path: string, command: string): Promise<void> {
    await this.bridge.invoke('open_in_editor', { path, command });
  }
}
