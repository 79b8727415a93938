// How a project's documents are offered, rendered and linked, and where its
// Swagger UI is found. No state and no host calls here.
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

/** The prefix of every id and name in a rendered document (the sanitiser's), so none clashes with the app's own. */
export const DOC_ANCHOR_PREFIX = 'user-content-';

/** A heading's anchor as hosted READMEs spell it: lower case, punctuation dropped, blanks as hyphens. */
export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\p{Pc} -]/gu, '')
    .replace(/ /g, '-');
}

/** An OpenAPI text is shown as it is written, never parsed. */
export function openApiMarkup(text: string): string {
  return `<pre><code>${text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;')}</code></pre>`;
}

/**
 * What a click on a link in a rendered document does: open an address with
 * the host's opener, scroll to an anchor inside the document, or nothing.
 * Nothing in a document is ever followed inside the app's own page.
 */
export type DocLink = { kind: 'external'; href: string } | { kind: 'anchor'; id: string } | { kind: 'none' };

const OPENABLE = /^(?:https?:\/\/|mailto:|tel:)/i;
const XLINK = 'http://www.w3.org/1999/xlink';

/** The link around a clicked element, or null when the click is on no link at all. */
export function docLinkOf(target: EventTarget | null): DocLink | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const link = element?.closest('a, area');
  if (!link) return null;
  const href = (link.getAttribute('href') ?? link.getAttributeNS(XLINK, 'href') ?? '').trim();
  if (OPENABLE.test(href)) return { kind: 'external', href };
  if (!href.startsWith('#') || href === '#') return { kind: 'none' };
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
