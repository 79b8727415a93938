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
 * Where Tab goes at the edges of a dialog: from the last stop (or from
 * outside the stops) forwards to the first, from the first (or outside)
 * backwards to the last. Null leaves the move to the browser.
 */
export function wrappedTabStop<T>(stops: readonly T[], current: T | null, backwards: boolean): T | null {
  if (stops.length === 0) return null;
  const index = current === null ? -1 : stops.indexOf(current);
  if (backwards) return index <= 0 ? stops[stops.length - 1] : null;
  return index < 0 || index === stops.length - 1 ? stops[0] : null;
}
