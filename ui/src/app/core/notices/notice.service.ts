import { Injectable, signal } from '@angular/core';

export interface Notice {
  id: number;
  text: string;
}

/** Messages the user must see that belong to no dialog: a failed import, an unreadable store. */
@Injectable({ providedIn: 'root' })
export class NoticeService {
  private nextId = 1;
  private readonly list = signal<readonly Notice[]>([]);
  readonly notices = this.list.asReadonly();

  show(text: string): void {
    const notice = { id: this.nextId++, text };
    this.list.update((notices) => [...notices, notice]);
  }

  dismiss(id: number): void {
    this.list.update((notices) => notices.filter((notice) => notice.id !== id));
  }
}
