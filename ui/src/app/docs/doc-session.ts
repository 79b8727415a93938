import { ErrorHandler, Injectable, computed, inject, signal } from '@angular/core';
import { OpenerAdapter } from '../core/host/host-services';
import { Project } from '../workspaces/workspace.model';
import { DocTab, docLinkOf, docTabLabel, docTabs, renderDocument } from './doc-rules';
import { DocWindowKind, DocsService } from './docs.service';

export interface OpenDocument {
  /** The project as it was when the document was opened; its tabs stay as they were. */
  project: Project;
  tab: DocTab;
  error: string | null;
}

export interface DocWindowBar {
  title: string;
  status: string;
}

/** What one project section's document panel shows, and the actions that change it. */
@Injectable()
export class DocSession {
  private readonly docs = inject(DocsService);
  private readonly opener = inject(OpenerAdapter);
  private readonly errors = inject(ErrorHandler);

  readonly document = signal<OpenDocument | null>(null);
  readonly html = signal<string | null>(null);
  readonly browser = signal<DocWindowBar | null>(null);
  readonly viewing = computed(() => this.document() !== null || this.browser() !== null);

  tabs(project: Project): DocTab[] {
    return docTabs(project);
  }

  label(tab: DocTab): string {
    return docTabLabel(tab);
  }

  async open(project: Project, tab: DocTab): Promise<void> {
    this.browser.set(null);
    this.document.set({ project, tab, error: null });
    this.html.set(null);
    // A late answer for a document the user has left is dropped.
    const current = () => {
      const open = this.document();
      return open !== null && open.project.id === project.id && open.tab === tab;
    };
    let text: string;
    try {
      text = await this.docs.read(project, tab);
    } catch (reason) {
      if (!current()) return;
      const error = reason instanceof Error ? reason.message : 'Could not read the document';
      this.document.update((open) => (open ? { ...open, error } : open));
      return;
    }
    if (current()) this.html.set(renderDocument(tab, text));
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
    this.browser.set(null);
  }

  /**
   * Links in a document open outside the app. In-page anchors scroll inside
   * the document: followed as links they would resolve against the page's base
   * address and reload the whole app.
   */
  openLink(event: MouseEvent): void {
    const link = docLinkOf(event.target);
    if (link === null) return;
    event.preventDefault();
    if (link.kind === 'anchor') {
      const root = event.currentTarget instanceof Element ? event.currentTarget : null;
      const anchor = root?.querySelector(`[id="${CSS.escape(link.id)}"], [name="${CSS.escape(link.id)}"]`);
      anchor?.scrollIntoView();
      return;
    }
    this.opener.openUrl(link.href).catch((reason: unknown) => this.errors.handleError(reason));
  }

  private async openWindow(
    title: string,
    status: string,
    failure: string,
    project: Project,
    kind: DocWindowKind,
    address: () => Promise<string>,
  ): Promise<void> {
    this.document.set(null);
    this.html.set(null);
    this.browser.set({ title, status });
    try {
      const url = await address();
      // The bar was closed or another window was asked for meanwhile.
      if (this.browser()?.title !== title) return;
      await this.docs.openInWindow(project.id, title, url, kind);
      this.browser.set(null);
    } catch (reason) {
      this.browser.set({ title, status: reason instanceof Error ? reason.message : failure });
    }
  }
}
