import { InjectionToken } from '@angular/core';

/** What the desktop host defines on the window before any page script runs. */
export interface QueltoHost {
  invoke(cmd: string, args?: object): Promise<unknown>;
  /** A handler may answer a promise: the host sends the next events once it settles. */
  listen(event: string, handler: (payload: unknown) => void | Promise<void>): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __QUELTO__?: QueltoHost;
  }
}

/** The page runs inside the desktop host when the host's bridge is present. */
export function isDesktopHost(win: Window = window): boolean {
  return typeof win.__QUELTO__ === 'object' && win.__QUELTO__ !== null;
}

/** Decided once at start; services ask this instead of looking at the window. */
export const DESKTOP_HOST = new InjectionToken<boolean>('DESKTOP_HOST', {
  providedIn: 'root',
  factory: () => isDesktopHost(),
});

/**
 * The one way the UI reaches the desktop host: commands (the back end's and
 * the host's own services) and events. Preview forms and test doubles replace
 * it as a whole.
 */
export abstract class HostBridge {
  /** Resolves with the command's JSON reply; rejects with the error text. */
  abstract invoke<T = unknown>(cmd: string, args?: object): Promise<T>;
  /**
   * Calls the handler for every payload of the event until the returned
   * function is called. A promise the handler answers holds the host's next
   * events back until it settles.
   */
  abstract listen(event: string, handler: (payload: unknown) => void | Promise<void>): () => void;
}

/** The error text of a rejection: hosts reject with plain text, but never trust that blindly. */
export function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && typeof (reason as { message?: unknown }).message === 'string') {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

export class DesktopHostBridge extends HostBridge {
  constructor(private readonly host: QueltoHost) {
    super();
  }

  override async invoke<T>(cmd: string, args: object = {}): Promise<T> {
    try {
      return (await this.host.invoke(cmd, args)) as T;
    } catch (reason) {
      // eslint-disable-next-line @typescript-eslint/only-throw-error -- back-end failures are texts
      throw rejectionText(reason);
    }
  }

  override listen(event: string, handler: (payload: unknown) => void | Promise<void>): () => void {
    const id = this.host.listen(event, handler);
    let listening = true;
    return () => {
      if (!listening) return;
      listening = false;
      this.host.unlisten(id);
    };
  }
}
