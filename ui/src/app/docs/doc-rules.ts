// How a project's documents are offered, rendered and linked, and where its
// Swagger UI is found. No state and no host calls here.
import DOMPurify from 'dompurify';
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

/** Gives every heading without an id one made from its text; repeats get -1, -2 and so on. */
function addHeadingIds(root: ParentNode): void {
  const taken = new Set([...root.querySelectorAll('[id]')].map((element) => element.id));
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (heading.id !== '') continue;
    const slug = headingSlug(heading.textContent ?? '');
    if (slug === '') continue;
    let id = DOC_ANCHOR_PREFIX + slug;
    for (let n = 1; taken.has(id); n++) id = `${DOC_ANCHOR_PREFIX}${slug}-${n}`;
    taken.add(id);
    heading.id = id;
  }
}

/** An OpenAPI text is shown as it is written, never parsed. */
export function openApiMarkup(text: string): string {
  return `<pre><code>${text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;')}</code></pre>`;
}

const SANITIZE = {
  // A style element would restyle the whole app, a form would submit the
  // page, its controls would draw fields and buttons (a sign-in box) inside
  // the app, and a popover shows above everything, outside the panel.
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'select', 'textarea', 'option'],
  FORBID_ATTR: ['popover', 'popovertarget', 'popovertargetaction'],
  SANITIZE_NAMED_PROPS: true,
};

/** Hands the page back its thread for a while; resolves to false when the work is no longer wanted. */
export type Pause = () => Promise<boolean>;

// Top-level nodes per sanitiser call, and the work between two pauses: short
// enough for the page to draw a few frames a second, long enough that the
// pauses cost little.
const SANITIZE_SLICE_NODES = 64;
const SANITIZE_SLICE_MS = 80;

/**
 * Sanitises a document's markup and gives its headings ids. A long document
 * is done a few top-level nodes at a time with pauses between, so the page
 * keeps drawing; null when a pause tells that the document is not wanted now.
 */
export async function sanitizeDocument(html: string, pause: Pause): Promise<string | null> {
  // An inert document: nothing in it loads or runs.
  const source = new DOMParser().parseFromString(html, 'text/html').body;
  const box = source.ownerDocument.createElement('div');
  let since = performance.now();
  while (source.firstChild) {
    const slice = source.ownerDocument.createElement('body');
    for (let n = 0; n < SANITIZE_SLICE_NODES && source.firstChild; n++) slice.append(source.firstChild);
    const clean = DOMPurify.sanitize(slice, { ...SANITIZE, RETURN_DOM_FRAGMENT: true });
    if (clean) box.append(clean);
    if (source.firstChild && performance.now() - since > SANITIZE_SLICE_MS) {
      if (!(await pause())) return null;
      since = performance.now();
    }
  }
  addHeadingIds(box);
  return box.innerHTML;
}

// Text put in between two looks at the time, and the time spent per frame.
const SHOW_STEP_CHARS = 8_000;
const SHOW_FRAME_MS = 200;

/**
 * Puts sanitised markup into `target` a slice of top-level nodes per frame,
 * so a long document shows its top at once and the page keeps drawing while
 * the rest follows. The returned function stops it.
 */
export function showInSlices(target: Element, html: string, nextFrame: (step: () => void) => void): () => void {
  const source = new DOMParser().parseFromString(html, 'text/html').body;
  let stopped = false;
  target.replaceChildren();
  const step = () => {
    if (stopped) return;
    const start = performance.now();
    while (source.firstChild && performance.now() - start < SHOW_FRAME_MS) {
      for (let shown = 0; source.firstChild && shown < SHOW_STEP_CHARS; ) {
        shown += source.firstChild.textContent?.length ?? 0;
        target.append(source.firstChild);
      }
      // Laid out now, so the time taken counts what this slice costs.
      void target.scrollHeight;
    }
    if (source.firstChild) nextFrame(step);
  };
  step();
  return () => (stopped = true);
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
