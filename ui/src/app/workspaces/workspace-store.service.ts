import { EnvironmentProviders, Injectable, inject, provideEnvironmentInitializer } from '@angular/core';
import { DESKTOP_HOST } from '../core/host/host-bridge';
import { StoreAdapter } from '../core/host/host-services';
import { NoticeService } from '../core/notices/notice.service';
import { Workspace } from './workspace.model';

export const STORE_PATH = 'workspaces.bin';
export const STORE_KEY = 'workspaces_list';

function stamp(now: Date): string {
  return now.toISOString().replace(/[-:]/g, '').replace(/\.\d+Z$/, 'Z');
}

/**
 * The workspace list in the host's store file. The file is the user's data:
 * once it could not be read, nothing is written over it unless its content
 * was first kept aside in another file.
 */
@Injectable({ providedIn: 'root' })
export class WorkspaceStoreService {
  private readonly store = inject(StoreAdapter);
  private readonly notices = inject(NoticeService);
  private loading: Promise<void> | null = null;
  private earlyRead: Promise<unknown> | null = null;
  /** Set while writing would destroy a list that could not be read. */
  private savesRefused = false;

  getStoreInstance(): Promise<void> {
    this.loading ??= this.store.load(STORE_PATH).then((report) => {
      if (report.kept_aside) {
        this.notices.show(
          `Your saved workspaces could not be read. The file was kept as ${report.kept_aside}, and Quelto starts with an empty list.`,
        );
      }
    });
    return this.loading;
  }

  /**
   * Starts reading the list while the rest of the page still loads; the next
   * `getWorkspaces` takes this read instead of starting another.
   */
  readEarly(): void {
    if (this.earlyRead) return;
    this.earlyRead = this.readList();
    // A failure is reported to whoever takes the read.
    this.earlyRead.catch(() => undefined);
  }

  async getWorkspaces(): Promise<unknown> {
    const read = this.earlyRead ?? this.readList();
    this.earlyRead = null;
    try {
      return await read;
    } catch (reason) {
      this.refuseSaves(reason);
      throw reason;
    }
  }

  private async readList(): Promise<unknown> {
    await this.getStoreInstance();
    return (await this.store.get<unknown>(STORE_PATH, STORE_KEY)) ?? [];
  }

  async saveWorkspaces(list: readonly Workspace[]): Promise<void> {
    if (this.savesRefused) return;
    await this.getStoreInstance();
    // Absent members stay out of the file.
    await this.store.set(STORE_PATH, STORE_KEY, JSON.parse(JSON.stringify(list)));
    await this.store.save(STORE_PATH);
  }

  /**
   * The stored value could be read but not taken in: it goes to a file of its
   * own before the next change is written over it.
   */
  async keepAside(raw: unknown, now = new Date()): Promise<void> {
    const path = `workspaces-unreadable-${stamp(now)}.bin`;
    try {
      await this.store.load(path);
      await this.store.set(path, STORE_KEY, raw);
      await this.store.save(path);
      this.notices.show(
        `Your saved workspaces could not be read. They were kept as ${path} in Quelto's data folder, and Quelto starts with an empty list.`,
      );
    } catch (reason) {
      this.refuseSaves(reason);
    }
  }

  private refuseSaves(reason: unknown): void {
    if (this.savesRefused) return;
    this.savesRefused = true;
    const detail = typeof reason === 'string' ? reason : reason instanceof Error ? reason.message : String(reason);
    this.notices.show(
      `Your saved workspaces could not be read (${detail}). Quelto will not save changes until it can read them; they are lost when Quelto closes.`,
    );
  }
}

/** Inside the desktop host the stored list is read while the dashboard's code still loads. */
export function provideEarlyWorkspaceRead(): EnvironmentProviders {
  return provideEnvironmentInitializer(() => {
    if (inject(DESKTOP_HOST)) inject(WorkspaceStoreService).readEarly();
  });
}
