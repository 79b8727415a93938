import { ErrorHandler, Injectable, computed, inject, signal } from '@angular/core';
import { OpenerAdapter } from '../core/host/host-services';
import { Project } from '../workspaces/workspace.model';
import { afterNextFrame, sanitizeDocument, warmUpWhenIdle } from './doc-markup';
import { DOC_ANCHOR_PREFIX, DocTab, docLinkOf, docTabLabel, docTabs, openApiMarkup } from './doc-rules';
import { DocWindowKind, DocsService, ProjectDoc } from './docs.service';

export interface OpenDocument {
  /** The project as it was when the document was opened; its tabs stay as they were. */
  project: Project;
  tab: DocTab;
  error: string | null;
}

/** Lines shown above a document that is not shown whole or not formatted. */
export const DOC_CUT_NOTE = 'This document is too long to show whole: only its first part is shown.';
export const DOC_PLAIN_NOTE = 'Formatting this document took too long: it is shown as plain text.';
export const DOC_FORMAT_FAILED_NOTE = 'Formatting this document failed: it is shown as plain text.';

export interface DocWindowBar {
  title: string;
  status: string;
  /** The focus slot of the control that asked for the window. */
  slot: string;
}

/** What one project section's document panel shows, and the actions that change it. */
@Injectable()
export class DocSession {
  private readonly docs = inject(DocsService);
  private readonly opener = inject(OpenerAdapter);
  private readonly errors = inject(ErrorHandler);

  readonly document = signal<OpenDocument | null>(null);
  /** The sanitised document, parsed, in an inert document of its own; the panel shows a copy. */
  readonly html = signal<Element | null>(null);
  /** What the reader must know about the shown document; set together with `html`. */
  readonly notes = signal<readonly string[]>([]);
  readonly browser = signal<DocWindowBar | null>(null);
  readonly viewing = computed(() => this.document() !== null || this.browser() !== null);
  // Counts the user's requests (a document, Storybook, Swagger); a late answer
  // of an earlier one never touches what a later one shows.
  private request = 0;

  constructor() {
    warmUpWhenIdle('markdown-body');
  }

  tabs(project: Project): DocTab[] {
    return docTabs(project);
  }

  label(tab: DocTab): string {
    return docTabLabel(tab);
  }

  async open(project: Project, tab: DocTab): Promise<void> {
    this.request++;
    this.browser.set(null);
    this.document.set({ project, tab, error: null });
    this.html.set(null);
    this.notes.set([]);
    // A late answer for a document the user has left is dropped.
    const current = () => {
      const open = this.document();
      return open !== null && open.project.id === project.id && open.tab === tab;
    };
    let doc: ProjectDoc;
    try {
      doc = await this.docs.read(project, tab);
    } catch (reason) {
      if (!current()) return;
      const error = reason instanceof Error ? reason.message : 'Could not read the document';
      this.document.update((open) => (open ? { ...open, error } : open));
      return;
    }
    if (!current()) return;
    const notes = doc.truncated ? [DOC_CUT_NOTE] : [];
    const rendered = tab === 'openapi' ? { html: openApiMarkup(doc.text) } : await this.formatted(doc.text);
    if (!current()) return;
    // A Markdown text that was not formatted is shown as it is written, like an OpenAPI one.
    if ('unformatted' in rendered) notes.push(rendered.unformatted);
    const markup = 'html' in rendered ? rendered.html : openApiMarkup(doc.text);
    // Between slices of a long document the page draws, and the user may
    // have moved on.
    const html = await sanitizeDocument(markup, () => afterNextFrame().then(current));
    if (html !== null && current()) {
      this.notes.set(notes);
      this.html.set(html);
    }
  }

  /**
   * The back end's HTML of a Markdown text, or why there is none. The text
   * was read, so a renderer that cannot run, crashes or answers nonsense
   * costs the formatting only; the reason goes to the error log.
   */
  private async formatted(text: string): Promise<{ html: string } | { unformatted: string }> {
    try {
      const html = await this.docs.renderMarkdown(text);
      if (html === null) return { unformatted: DOC_PLAIN_NOTE };
      if (typeof html === 'string') return { html };
      this.errors.handleError(new Error('The Markdown renderer gave no text'));
    } catch (reason) {
      this.errors.handleError(reason);
    }
    return { unformatted: DOC_FORMAT_FAILED_NOTE };
  }

  storybook(project: Project): Promise<void> {
    return this.openWindow(`${project.name} Storybook`, 'Starting Storybook…', 'Storybook did not start', project,
      'storybook', () => this.docs.openStorybook(project));
  }

  swagger(project: Project): Promise<void> {
    return this.openWindow(`${project.name} API`, 'Opening Swagger…', 'Could not open Swagger', project, 'swagger',
      () => this.docs.openSwagger(project));
  }

  close(): void {
    this.document.set(null);
    this.html.set(null);
    this.notes.set([]);
    this.browser.set(null);
  }

  /**
   * Links in a document never load anything into the app's page: followed
   * there, even an empty or relative one would reload the whole app. Web,
   * mail and phone addresses go to the host's opener, in-page anchors scroll
   * inside the document, anything else does nothing.
   */
  openLink(event: MouseEvent): void {
    const link = docLinkOf(event.target);
    if (link === null) return;
    event.preventDefault();
    // A middle click only has its default (a new tab or window) stopped.
    if (event.type !== 'click' || event.button !== 0) return;
    if (link.kind === 'anchor') {
      const root = event.currentTarget instanceof Element ? event.currentTarget : null;
      const id = link.id.startsWith(DOC_ANCHOR_PREFIX) ? link.id : DOC_ANCHOR_PREFIX + link.id;
      const anchor = root?.querySelector(`[id="${CSS.escape(id)}"], [name="${CSS.escape(id)}"]`);
      anchor?.scrollIntoView();
    } else if (link.kind === 'external') {
      this.opener.openUrl(link.href).catch((reason: unknown) => this.errors.handleError(reason));
    }
  }

  private async openWindow(
    title: string,
    status: string,
    failure: string,
    project: Project,
    kind: DocWindowKind,
    address: () => Promise<string>,
  ): Promise<void> {
    const request = ++this.request;
    const latest = () => request === this.request;
    this.document.set(null);
    this.html.set(null);
    this.notes.set([]);
    const slot = `${kind}:${project.id}`;
    this.browser.set({ title, status, slot });
    try {
      const url = await address();
      // The bar was closed or something else was asked for meanwhile.
      if (!latest() || this.browser()?.title !== title) return;
      await this.docs.openInWindow(project.id, title, url, kind);
      if (latest()) this.browser.set(null);
    } catch (reason) {
      // A closed bar comes back with the failure; a later request's view stays.
      if (latest()) this.browser.set({ title, status: reason instanceof Error ? reason.message : failure, slot });
    }
  }
}
