import { ChangeDetectionStrategy, Component, ElementRef, effect, inject, viewChild } from '@angular/core';
import { FocusSlotDirective } from '../core/focus/focus-slot';
import { IconComponent } from '../core/icons/icon.component';
import { showInSlices } from './doc-markup';
import { DocSession } from './doc-session';

@Component({
  selector: 'app-doc-panel',
  imports: [IconComponent, FocusSlotDirective],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="doc-panel">
      @if (session.browser(); as bar) {
        <div class="doc-bar">
          <strong class="doc-title" [title]="bar.title">{{ bar.title }}</strong>
          <button type="button" class="icon-btn icon-btn-small" aria-label="Close" [appFocusSlot]="bar.slot"
            (click)="session.close()">
            <app-icon name="x" [size]="14" />
          </button>
        </div>
        <p class="doc-status" role="status">{{ bar.status }}</p>
      } @else if (session.document(); as open) {
        <div class="doc-bar">
          <strong class="doc-title" [title]="open.project.name">{{ open.project.name }}</strong>
          <div class="tabs" role="tablist" aria-label="Documents">
            @for (tab of session.tabs(open.project); track tab) {
              <button type="button" role="tab" [class.active]="tab === open.tab" [attr.aria-selected]="tab === open.tab"
                [appFocusSlot]="tab === open.tab ? 'docs:' + open.project.id : null" (click)="session.open(open.project, tab)">{{ session.label(tab) }}</button>
            }
          </div>
          <button type="button" class="icon-btn icon-btn-small" aria-label="Close document"
            [appFocusSlot]="'docs:' + open.project.id" (click)="session.close()">
            <app-icon name="x" [size]="14" />
          </button>
        </div>
        @if (open.error !== null) {
          <p class="doc-status form-error" role="alert">{{ open.error }}</p>
        } @else if (session.html() !== null) {
          @for (note of session.notes(); track note) {
            <p class="doc-note" role="note">{{ note }}</p>
          }
          <!-- A stop of the tab order, so the keys scroll the document. -->
          <article #body class="doc-body markdown-body" tabindex="0" [attr.aria-label]="session.label(open.tab)"
            (click)="session.openLink($event)" (auxclick)="session.openLink($event)"></article>
        } @else {
          <p class="doc-status">Loading…</p>
        }
      }
    </div>
  `,
  styles: `
    /* The panel fills the section's body exactly; a margin on top of a full
       height would make the body scroll and clip the panel's bar. */
    :host {
      display: flex;
      flex-direction: column;
      height: 100%;
      padding: 0 16px 16px;
    }
    .doc-panel {
      display: flex;
      flex: 1;
      flex-direction: column;
      min-height: 0;
      border: 1px solid var(--border);
      border-radius: 12px;
      overflow: hidden;
    }
    .doc-bar {
      display: flex;
      align-items: center;
      gap: 12px;
      padding: 8px 12px;
      border-bottom: 1px solid var(--border);
      background: var(--bg-sunken);
    }
    .doc-title {
      flex: 1;
      min-width: 0;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .doc-status {
      padding: 16px;
      color: var(--text-muted);
    }
    .doc-note {
      padding: 8px 16px;
      border-bottom: 1px solid var(--border);
      color: var(--text-muted);
    }
    .doc-body {
      flex: 1;
      min-height: 0;
      padding: 16px 24px;
      overflow: auto;
      /* The document's own styles stay inside this box: fixed or absolute
         boxes are placed in it and everything is clipped to it. */
      contain: content;
    }
    /* The panel clips what lies outside the body: its ring goes inside. */
    .doc-body:focus-visible {
      outline-offset: -2px;
    }
  `,
})
export class DocPanelComponent {
  protected readonly session = inject(DocSession);
  private readonly body = viewChild<ElementRef<HTMLElement>>('body');

  constructor() {
    // The markup is sanitised by DOMPurify when it is rendered; Angular's own
    // sanitiser would strip more than the document needs.
    effect((onCleanup) => {
      const body = this.body()?.nativeElement;
      const html = this.session.html();
      if (body === undefined || html === null) return;
      onCleanup(showInSlices(body, html, (step) => requestAnimationFrame(step)));
    });
  }
}
