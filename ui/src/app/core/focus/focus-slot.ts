import { Directive, ElementRef, Injectable, OnDestroy, effect, inject, input } from '@angular/core';

// How long a control that took the focus away with it waits for its stand-in.
const HANDOVER_MS = 1000;

function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body;
}

/**
 * Controls that stand in for one another: when the control that holds the
 * focus is taken off the page (Stop turns into Start, a row's Docs button
 * gives way to the document it opened, the document's Close to the row
 * again), the focus goes to the control of the same slot that is on the
 * page now, instead of falling to the page's body, where a keyboard user
 * would have to start again from the top.
 */
@Injectable({ providedIn: 'root' })
export class FocusSlots {
  private readonly members = new Map<string, HTMLElement[]>();
  // The control that last took the focus; it keeps it while it is removed,
  // since no engine reports a blur for that.
  private focused: HTMLElement | null = null;
  private waiting: { slot: string; until: number } | null = null;

  constructor() {
    document.addEventListener('focusin', (event) => {
      this.focused = event.target instanceof HTMLElement ? event.target : null;
      this.waiting = null;
    });
    document.addEventListener('focusout', (event) => {
      const left = event.target;
      if (event.relatedTarget !== null) return;
      // A control still on the page after its blur gave the focus away on purpose.
      setTimeout(() => {
        if (left instanceof HTMLElement && left === this.focused && left.isConnected && focusIsLost()) this.focused = null;
      });
    });
  }

  join(slot: string, element: HTMLElement): void {
    this.members.set(slot, [...(this.members.get(slot) ?? []), element]);
    if (this.waiting?.slot === slot) setTimeout(() => this.settle(slot));
  }

  leave(slot: string, element: HTMLElement): void {
    const rest = (this.members.get(slot) ?? []).filter((member) => member !== element);
    if (rest.length > 0) this.members.set(slot, rest);
    else this.members.delete(slot);
    if (this.focused !== element) return;
    this.focused = null;
    this.waiting = { slot, until: Date.now() + HANDOVER_MS };
    setTimeout(() => this.settle(slot));
  }

  private settle(slot: string): void {
    const waiting = this.waiting;
    if (waiting?.slot !== slot) return;
    if (Date.now() > waiting.until || !focusIsLost()) {
      this.waiting = null;
      return;
    }
    // The first on the page, whatever order they joined in.
    const next = (this.members.get(slot) ?? [])
      .filter((member) => member.isConnected)
      .sort((a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1))[0];
    if (next === undefined) return;
    this.waiting = null;
    next.focus();
  }
}

/** Puts its element in a slot of `FocusSlots`; null for none. */
@Directive({ selector: '[appFocusSlot]' })
export class FocusSlotDirective implements OnDestroy {
  readonly appFocusSlot = input<string | null>(null);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef).nativeElement;
  private readonly slots = inject(FocusSlots);
  private joined: string | null = null;

  constructor() {
    effect(() => this.move(this.appFocusSlot()));
  }

  ngOnDestroy(): void {
    this.move(null);
  }

  private move(slot: string | null): void {
    if (slot === this.joined) return;
    if (this.joined !== null) this.slots.leave(this.joined, this.host);
    this.joined = slot;
    if (slot !== null) this.slots.join(slot, this.host);
  }
}
