// Row reordering by dragging a grip: which row is dragged, which row it would land on.
import { signal } from '@angular/core';

export interface RowMove {
  fromId: string;
  toId: string;
}

export class RowDrag {
  readonly draggingId = signal<string | null>(null);
  readonly dropTargetId = signal<string | null>(null);

  /** Only the primary button starts a drag. */
  start(button: number, id: string): boolean {
    if (button !== 0) return false;
    this.draggingId.set(id);
    this.dropTargetId.set(null);
    return true;
  }

  /** The row under the pointer; the dragged row itself and places outside any row keep the last target. */
  over(id: string | null): void {
    const dragging = this.draggingId();
    if (dragging !== null && id !== null && id !== dragging) this.dropTargetId.set(id);
  }

  /** Ends the drag; the move when the row was dropped on another row. */
  end(): RowMove | null {
    const fromId = this.draggingId();
    const toId = this.dropTargetId();
    this.cancel();
    return fromId !== null && toId !== null && fromId !== toId ? { fromId, toId } : null;
  }

  cancel(): void {
    this.draggingId.set(null);
    this.dropTargetId.set(null);
  }
}
