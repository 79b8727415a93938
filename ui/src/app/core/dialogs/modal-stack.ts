import { Injectable } from '@angular/core';

/** One open modal dialog, as the stack knows it. */
export interface OpenModal {
  /** Asks the dialog to close by its own rules (it may refuse, or step back first). */
  requestClose(): void;
}

/**
 * The modal dialogs that are open, the one on top last. Only the top one
 * takes keys: Escape closes it alone, whatever lies below.
 */
@Injectable({ providedIn: 'root' })
export class ModalStack {
  private readonly open: OpenModal[] = [];

  push(modal: OpenModal): void {
    this.remove(modal);
    this.open.push(modal);
  }

  remove(modal: OpenModal): void {
    const index = this.open.indexOf(modal);
    if (index >= 0) this.open.splice(index, 1);
  }

  top(): OpenModal | null {
    return this.open.at(-1) ?? null;
  }

  isTop(modal: OpenModal): boolean {
    return this.top() === modal;
  }

  get size(): number {
    return this.open.length;
  }
}

/**
 * Where Tab (or Shift+Tab) goes from the current element: the next (or
 * previous) stop, round from the last to the first and back; from outside
 * the stops, the first (or the last). Null when there is no stop.
 */
export function nextTabStop<T>(stops: readonly T[], current: T | null, backwards: boolean): T | null {
  if (stops.length === 0) return null;
  const index = current === null ? -1 : stops.indexOf(current);
  if (index < 0) return backwards ? stops[stops.length - 1] : stops[0];
  const step = backwards ? -1 : 1;
  return stops[(index + step + stops.length) % stops.length];
}
