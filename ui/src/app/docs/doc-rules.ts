// How a project's documents are offered, rendered and linked, and where its
// Swagger UI is found. No state and no host calls here.
import DOMPurify from 'dompurify';
import { marked } from 'marked';
import { Project } from '../workspaces/workspace.model';

export type DocTab = 'readme' | 'changelog' | 'openapi';

const TAB_LABELS: Readonly<Record<DocTab, string>> = { readme: 'README', changelog: 'Changelog', openapi: 'OpenAPI' };

/** The document tabs of a project, always README, Changelog, OpenAPI in this order. */
export function docTabs(project: Project): DocTab[] {
  const tabs: DocTab[] = [];
  if (project.docs.readme) tabs.push('readme');
  if (project.docs.changelog) tabs.push('changelog');
  if (project.docs.openapi_file) tabs.push('openapi');
  return tabs;
}

export function docTabLabel(tab: DocTab): string {
  return TAB_LABELS[tab];
}

/** An OpenAPI text is shown as it is written; Markdown documents are rendered. Both end sanitised. */
export function renderDocument(tab: DocTab, text: string): string {
  const html =
    tab === 'openapi'
      ? `<pre><code>${text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;')}</code></pre>`
      : marked.parse(text, { async: false });
  // A style element would restyle the whole app, not only the document.
  return DOMPurify.sanitize(html, { FORBID_TAGS: ['style'] });
}

export type DocLink = { kind: 'external'; href: string } | { kind: 'anchor'; id: string };

/**
 * What a click in a rendered document points at: an address for the host's
 * opener, an anchor inside the document, or nothing (no link, an empty address).
 */
export function docLinkOf(target: EventTarget | null): DocLink | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const href = element?.closest('a')?.getAttribute('href') ?? null;
  if (href === null || href === '') return null;
  if (!href.startsWith('#')) return { kind: 'external', href };
  let id = href.slice(1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // A malformed escape names the anchor as written.
  }
  return { kind: 'anchor', id };
}

const LOCAL_PORT = /(?:localhost|127\.0\.0\.1):(\d{2,5})/g;

/** The Swagger UI address of a project, the port taken from its terminal output when that names one. */
export function swaggerUrlFor(project: Project, log: string | null): string | null {
  const path = project.docs.swagger_path;
  if (!path) return null;
  let port: number | null = null;
  for (const match of (log ?? '').matchAll(LOCAL_PORT)) port = Number(match[1]);
  port ??= project.docs.api_port ?? (project.project_type === 'SpringBoot' ? 8080 : 3000);
  return `http://127.0.0.1:${port}${path.startsWith('/') ? path : `/${path}`}`;
}
