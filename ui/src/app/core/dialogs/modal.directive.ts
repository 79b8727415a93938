import { AfterViewInit, Directive, ElementRef, OnDestroy, inject, output } from '@angular/core';
import { ModalStack, OpenModal, nextTabStop } from './modal-stack';

const FOCUSABLE =
  'a[href], area[href], button, input, select, textarea, summary, iframe, [tabindex], [contenteditable]:not([contenteditable="false"])';

/** The controls of a box that Tab stops at, in document order. */
export function tabStops(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) =>
      element.tabIndex >= 0 &&
      !element.matches(':disabled') &&
      !element.closest('[inert]') &&
      (typeof element.checkVisibility === 'function'
        ? element.checkVisibility({ visibilityProperty: true })
        : element.getClientRects().length > 0),
  );
}

// WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified"; its code is still Tab.
function isTab(event: KeyboardEvent): boolean {
  return event.key === 'Tab' || event.code === 'Tab';
}

/**
 * Makes a `<dialog>` that covers the window a modal of the platform: it
 * opens in the top layer, the page behind is inert, Tab and Shift+Tab go
 * round its controls, Escape asks it to close (through `closeRequest`, so
 * each dialog keeps its own rules), and on close the focus goes back to
 * what held it when the dialog opened.
 */
@Directive({
  selector: 'dialog[appModal]',
  host: {
    role: 'none',
    closedby: 'none',
    '(keydown)': 'onKey($event)',
    '(document:keydown)': 'onDocumentKey($event)',
    '(cancel)': '$event.preventDefault()',
    '(close)': 'onNativeClose()',
  },
})
export class ModalDirective implements AfterViewInit, OnDestroy, OpenModal {
  readonly closeRequest = output<void>();

  private readonly host = inject<ElementRef<HTMLDialogElement>>(ElementRef).nativeElement;
  private readonly stack = inject(ModalStack);
  private opener: HTMLElement | null = null;
  private closing = false;

  ngAfterViewInit(): void {
    const focused = document.activeElement;
    this.opener = focused instanceof HTMLElement && focused !== document.body ? focused : null;
    this.show();
    this.stack.push(this);
    // The dialog's own component may name another field right after this.
    if (!this.host.contains(document.activeElement)) this.focusEdge(false);
  }

  ngOnDestroy(): void {
    this.closing = true;
    this.stack.remove(this);
    if (this.host.open && typeof this.host.close === 'function') this.host.close();
    this.restoreFocus();
  }

  requestClose(): void {
    this.closeRequest.emit();
  }

  protected onKey(event: KeyboardEvent): void {
    if (event.defaultPrevented || !this.stack.isTop(this)) return;
    if (event.key === 'Escape') {
      // The key stops here: one Escape closes one dialog.
      event.preventDefault();
      event.stopPropagation();
      this.requestClose();
    } else if (isTab(event) && !event.altKey && !event.ctrlKey && !event.metaKey) {
      this.moveTab(event);
    }
  }

  /** Keys that reach the document while the focus is nowhere in the top dialog (it fell to the body). */
  protected onDocumentKey(event: KeyboardEvent): void {
    if (event.defaultPrevented || !this.stack.isTop(this)) return;
    if (event.target instanceof Node && this.host.contains(event.target)) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      this.requestClose();
    } else if (isTab(event)) {
      event.preventDefault();
      this.focusEdge(event.shiftKey);
    }
  }

  /** The platform closed the dialog by itself (a close request it would not let us cancel). */
  protected onNativeClose(): void {
    if (this.closing) return;
    this.show();
    this.requestClose();
  }

  private show(): void {
    if (typeof this.host.showModal === 'function') {
      if (!this.host.open) this.host.showModal();
    } else {
      this.host.setAttribute('open', '');
    }
  }

  // Every move is ours, not the engine's: WebKit would also stop on the
  // dialog element itself, and both engines leave the page past the last stop.
  private moveTab(event: KeyboardEvent): void {
    event.preventDefault();
    const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    nextTabStop(tabStops(this.host), active, event.shiftKey)?.focus();
  }

  private focusEdge(last: boolean): void {
    const stops = tabStops(this.host);
    (last ? stops.at(-1) : stops[0])?.focus();
  }

  private restoreFocus(): void {
    const opener = this.opener;
    this.opener = null;
    if (opener?.isConnected && !opener.closest('[inert]')) {
      opener.focus({ preventScroll: true });
      if (document.activeElement === opener) return;
    }
    // The opener is gone (its row was removed) or lies behind another dialog.
    const below = this.stack.top();
    if (below instanceof ModalDirective && !below.host.contains(document.activeElement)) below.focusEdge(false);
  }
}
