import { Injectable, inject } from '@angular/core';
import { HostBridge } from '../host/host-bridge';

/** The back end's `system_info` record, members in the order it writes them. */
export interface SystemInfo {
  app_version: string;
  built_at: number;
  os: string;
  os_version: string | null;
  arch: string;
  home: string | null;
  zsh: string | null;
  oh_my_zsh: boolean;
  starship: boolean;
  bash_version: string | null;
}

@Injectable({ providedIn: 'root' })
export class SystemInfoAdapter {
  private readonly bridge = inject(HostBridge);

  systemInfo(): Promise<SystemInfo> {
    return this.bridge.invoke<SystemInfo>('system_info');
  }
}
