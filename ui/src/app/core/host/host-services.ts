// Typed forms of the host's built-in services. Each goes through HostBridge,
// so the preview form and the test doubles of the bridge serve them too.
import { Injectable, inject } from '@angular/core';
import { HostBridge } from './host-bridge';

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** What `plugin:store|load` may answer besides null (see StoreAdapter.load). */
export interface StoreLoadReport {
  /** The path the host moved an unreadable store file to. */
  kept_aside?: string;
}

@Injectable({ providedIn: 'root' })
export class StoreAdapter {
  private readonly bridge = inject(HostBridge);

  /**
   * Loads the store file. When the file existed but could not be parsed, the
   * host moves it aside before starting the store empty and names the copy.
   */
  async load(path: string): Promise<StoreLoadReport> {
    const reply = await this.bridge.invoke<StoreLoadReport | null>('plugin:store|load', { path });
    return reply && typeof reply === 'object' ? reply : {};
  }

  get<T>(path: string, key: string): Promise<T | null> {
    return this.bridge.invoke<T | null>('plugin:store|get', { path, key });
  }

  async set(path: string, key: string, value: unknown): Promise<void> {
    await this.bridge.invoke('plugin:store|set', { path, key, value });
  }

  async save(path: string): Promise<void> {
    await this.bridge.invoke('plugin:store|save', { path });
  }
}

@Injectable({ providedIn: 'root' })
export class DialogAdapter {
  private readonly bridge = inject(HostBridge);

  /** One folder, or null when the user cancels or the answer is not one path. */
  async pickFolder(title: string): Promise<string | null> {
    return onePath(await this.bridge.invoke('plugin:dialog|open', { directory: true, multiple: false, title }));
  }

  /** One file, or null when the user cancels or the answer is not one path. */
  async pickFile(title: string, filters: FileFilter[]): Promise<string | null> {
    return onePath(
      await this.bridge.invoke('plugin:dialog|open', { directory: false, multiple: false, title, filters }),
    );
  }
}

function onePath(reply: unknown): string | null {
  return typeof reply === 'string' ? reply : null;
}

@Injectable({ providedIn: 'root' })
export class OpenerAdapter {
  private readonly bridge = inject(HostBridge);

  async openUrl(url: string): Promise<void> {
    await this.bridge.invoke('plugin:opener|open_url', { url });
  }
}

@Injectable({ providedIn: 'root' })
export class EventsAdapter {
  private readonly bridge = inject(HostBridge);

  listen<T>(event: string, handler: (payload: T) => void | Promise<void>): () => void {
    return this.bridge.listen(event, (payload) => handler(payload as T));
  }
}
