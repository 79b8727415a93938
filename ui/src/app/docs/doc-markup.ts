// The way from a document's markup to the panel: parsed, sanitised and put
// on screen a piece at a time, so no document, however long, wide or deep,
// holds the page up. No state and no host calls here.
import DOMPurify from 'dompurify';
import { DOC_ANCHOR_PREFIX, headingSlug } from './doc-rules';
import { LineParts, isLinePart, lineBox } from './line-parts';
import { TreeSlices, cutAt } from './tree-slices';

/** The sanitiser's settings for documents. */
export const DOC_SANITIZE = {
  // A style element would restyle the whole app, a form would submit the
  // page, its controls would draw fields and buttons (a sign-in box) inside
  // the app, and a popover shows above everything, outside the panel.
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'select', 'textarea', 'option'],
  FORBID_ATTR: ['popover', 'popovertarget', 'popovertargetaction'],
  SANITIZE_NAMED_PROPS: true,
};

/** Hands the page back its thread for a while; resolves to false when the work is no longer wanted. */
export type Pause = () => Promise<boolean>;

// Markup given to the parser at once, nodes per sanitiser call, and the work
// between two pauses: short enough for the page to draw a few frames a
// second, long enough that the pauses and the calls cost little.
const PARSE_CHARS = 32 * 1024;
const SANITIZE_PIECE = 500;
const SLICE_MS = 80;

// How long a pause waits for a frame that does not come.
const NO_FRAME_MS = 100;

/**
 * Resolves once the page has drawn a frame, or after a while when it draws
 * none (a hidden window): a timer alone may run again before the page draws.
 */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      // After the frame's callbacks, so the frame is drawn first.
      setTimeout(resolve);
    };
    requestAnimationFrame(go);
    setTimeout(go, NO_FRAME_MS);
  });
}

/** Pauses once the work since the last pause has taken its time; false when the work is not wanted now. */
function pacer(pause: Pause): () => Promise<boolean> {
  let since = performance.now();
  return async () => {
    if (performance.now() - since < SLICE_MS) return true;
    const wanted = await pause();
    since = performance.now();
    return wanted;
  };
}

/**
 * Parses markup into an inert document (nothing in it loads or runs), a
 * part at a time: the parser takes its input in parts as it would from the
 * network, with the same result as in one go.
 */
async function parse(html: string, pace: () => Promise<boolean>): Promise<HTMLElement | null> {
  const inert = document.implementation.createHTMLDocument('');
  inert.open();
  for (let at = 0; at < html.length; ) {
    const end = cutAt(html, at + PARSE_CHARS);
    inert.write(html.slice(at, end));
    at = end;
    if (!(await pace())) return null;
  }
  inert.close();
  return inert.body;
}

const HTML = 'http://www.w3.org/1999/xhtml';

/**
 * Fresh copies, without attributes, of the elements around `into` that its
 * children are judged by: the sanitiser checks an element against its
 * parent, and an SVG or MathML parent against its own, up to the HTML
 * element that holds it.
 */
function contextOf(into: ParentNode, box: Element): Element[] {
  const chain: Element[] = [];
  for (let at: Node | null = into; at !== box && at instanceof Element; at = at.parentNode) {
    chain.unshift(at.ownerDocument.createElementNS(at.namespaceURI, at.localName));
    if (at.namespaceURI === HTML) break;
  }
  return chain;
}

/** Sanitises `nodes` as children of `into` (a part of `box`) and answers what is left of them. */
function sanitizeIn(into: ParentNode, box: Element, nodes: Node[]): Node[] {
  const body = box.ownerDocument.createElement('body');
  const chain = contextOf(into, box);
  let inner: ParentNode = body;
  for (const element of chain) {
    inner.append(element);
    inner = element;
  }
  inner.append(...nodes);
  const clean = DOMPurify.sanitize(body, { ...DOC_SANITIZE, RETURN_DOM_FRAGMENT: true });
  // The copies around the nodes stood in this very place when they were
  // sanitised themselves, so they stay; what is left of the nodes is inside.
  let result: ParentNode | null = clean;
  for (let n = 0; n < chain.length && result; n++) result = result.firstElementChild;
  // Copied into the document that keeps them: a node that script has
  // touched keeps a script object as long as it lives, and the sanitiser
  // touches every one.
  return result ? [...box.ownerDocument.importNode(result, true).childNodes] : [];
}

// Children of one box beyond which its further blocks go into plain boxes of
// this many: WebKit's cost for each box with a layer of its own (a code
// block, a rule) grows with the count of its siblings, so 25,000 rules in a
// row took over half a minute to show; in runs of a hundred, under three
// seconds.
const RUN_NODES = 100;

// Elements whose children are laid out as blocks, one below another, so a
// plain box around a run of them changes nothing on screen. An unordered
// list's items are too: their bullets count nothing, where the numbers of
// an ordered list's items count the items of the list itself.
const BLOCK_FLOW = new Set([
  'article', 'aside', 'blockquote', 'center', 'dd', 'details', 'div', 'figure', 'footer', 'header', 'li', 'main',
  'nav', 'section', 'td', 'th', 'ul',
]);

const BLOCK_SELECTOR = [...BLOCK_FLOW].join(',');

// Elements that are blocks on their own line; anything else may be part of a line.
const BLOCKS = new Set([
  ...BLOCK_FLOW, 'address', 'dialog', 'dl', 'dt', 'fieldset', 'figcaption', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6',
  'hgroup', 'hr', 'menu', 'ol', 'p', 'pre', 'summary', 'table', 'ul',
]);

// Marks the plain boxes made for runs; the sanitiser takes it from every
// element of a document, so none of the document's own has it.
export const RUN_MARK = 'doc-run';

function isRun(node: Node | null): node is Element {
  return node instanceof Element && node.hasAttribute(RUN_MARK);
}

function isBlank(node: Node): boolean {
  return node instanceof Text && /^[ \t\n\f\r]*$/.test(node.data);
}

/** Whether the blocks among a node's children go into runs. */
function holdsRuns(node: ParentNode): node is Element {
  return node instanceof Element && node.namespaceURI === HTML && BLOCK_FLOW.has(node.localName);
}

/**
 * Appends `nodes` to `into`; the blocks past a block's first hundred
 * children go into plain boxes of a hundred. Text and any other element go
 * into `into` itself, so no line is broken; blank text goes where the node
 * before it went.
 */
function appendInRuns(into: ParentNode, nodes: Node[]): void {
  if (!holdsRuns(into)) {
    into.append(...nodes);
    return;
  }
  // Counted here: a list of children counts itself anew after each change,
  // and asked for each node added, that cost a count of up to a hundred.
  let children = into.childNodes.length;
  let run = isRun(into.lastChild) ? into.lastChild : null;
  let inRun = run === null ? 0 : run.childNodes.length;
  for (const node of nodes) {
    const block = isBlank(node)
      ? run !== null
      : node instanceof Element && node.namespaceURI === HTML && BLOCKS.has(node.localName);
    if (block && run !== null && inRun < RUN_NODES) {
      run.appendChild(node);
      inRun++;
    } else if (block && children >= RUN_NODES) {
      run = into.ownerDocument.createElement('div');
      run.setAttribute(RUN_MARK, '');
      run.appendChild(node);
      into.appendChild(run);
      inRun = 1;
      children++;
    } else {
      into.appendChild(node);
      run = null;
      children++;
    }
  }
}

/** Puts the children of the blocks in `nodes` that have many in runs too. */
function runsWithin(nodes: Node[]): Node[] {
  for (const node of nodes) {
    if (!(node instanceof Element)) continue;
    for (const block of [node, ...node.querySelectorAll(BLOCK_SELECTOR)]) {
      if (block.childNodes.length <= RUN_NODES || !holdsRuns(block)) continue;
      const children = [...block.childNodes];
      block.replaceChildren();
      appendInRuns(block, children);
    }
  }
  return nodes;
}

/**
 * Sanitises an element on its own, in its place, with one text child
 * standing for its children. Answers the element's clean copy (emptied, put
 * into `into`) when it stays, `into` when only its content stays, and null
 * when nothing of it stays.
 */
function sanitizeOpened(element: Element, into: ParentNode, box: Element): ParentNode | null {
  const shell = element.cloneNode(false) as Element;
  // With no '<' in it, it looks like no markup to the sanitiser.
  shell.append('content');
  const [left] = sanitizeIn(into, box, [shell]);
  if (left instanceof Element) {
    left.replaceChildren();
    appendInRuns(into, [left]);
    return left;
  }
  return left === undefined ? null : into;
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

/**
 * Sanitises a document's markup and gives its headings ids; answers the
 * clean document, in an inert document of its own, never changed after.
 * Parsing and sanitising go a piece at a time, pieces taken at any depth,
 * with pauses between, so the page keeps drawing; null when a pause tells
 * that the document is not wanted now.
 */
export async function sanitizeDocument(html: string, pause: Pause): Promise<Element | null> {
  wayTaken = true;
  const pace = pacer(pause);
  const source = await parse(html, pace);
  if (source === null) return null;
  // The clean document stands in a document of its own: the collector finds
  // a node's tree by walking up from it unless the node is in a document,
  // which made it walk hundreds of levels for each node of a deep one.
  const home = document.implementation.createHTMLDocument('');
  const box = home.createElement('div');
  home.body.append(box);
  const slices = new TreeSlices(source, box);
  for (let piece = slices.take(SANITIZE_PIECE); piece; piece = slices.take(SANITIZE_PIECE)) {
    if ('open' in piece) slices.enter(piece.open, sanitizeOpened(piece.open, piece.into, box));
    else appendInRuns(piece.into, runsWithin(sanitizeIn(piece.into, box, piece.nodes)));
    if (!(await pace())) return null;
  }
  addHeadingIds(box);
  return box;
}

// The work of a frame, in nodes: it starts small, so the top shows at once,
// and grows while frames take less than FRAME_MS, at most doubling and no
// further than that time allows: a frame's cost per node can jump (the
// collector, a larger layout), and a frame doubled after one of 88 ms took
// close to a second. It halves only when a frame takes over SLOW_FRAME_MS,
// as each node costs more the more of a long document is shown: a table or
// a paragraph is laid out anew whole each frame, however little was added,
// so fewer, larger frames finish it sooner. Frames of a hundred
// milliseconds left too little room for the collector's pauses, which the
// sanitiser's garbage brings: a README of 100,000 rules had gaps of over
// half a second.
const FRAME_MS = 60;
const SLOW_FRAME_MS = 250;
const FIRST_FRAME_NODES = 500;
// Nodes put in between two looks at the clock: the cost of a node can jump
// within a frame too (deep in a tree each one costs more), and a frame of
// 33,000 list items took 350 ms instead of the time it was sized for.
const FRAME_PIECE = 1000;

// Elements laid out as part of a line of text.
const PHRASING = new Set([
  'a', 'abbr', 'audio', 'b', 'bdi', 'bdo', 'br', 'canvas', 'cite', 'code', 'data', 'del', 'dfn', 'em', 'font', 'i',
  'img', 'ins', 'kbd', 'mark', 'math', 'meter', 'picture', 'progress', 'q', 's', 'samp', 'small', 'source', 'span',
  'strike', 'strong', 'sub', 'sup', 'svg', 'time', 'tt', 'u', 'var', 'video', 'wbr',
]);

/**
 * Whether an element holds lines of text and phrasing elements only (a
 * paragraph, a code block): too big for a frame, it goes on screen in parts
 * of whole lines.
 */
function holdsLines(element: Element): boolean {
  for (const child of element.children) if (!PHRASING.has(child.localName)) return false;
  return element.hasChildNodes();
}

const UNWRAPPED = new Set(['pre', 'nowrap']);

/** Text pieces of a long line that is not wrapped go into a box of their own within the line. */
function inLineBox(into: ParentNode, nodes: Node[]): Node[] {
  // The style last: asked after each addition, it is worked out anew.
  if (!isLinePart(nodes) || !(into instanceof Element) || !UNWRAPPED.has(getComputedStyle(into).whiteSpace)) return nodes;
  return [lineBox(nodes)];
}

// Boxes whose lines start at their own left edge, so parts of whole lines
// can stand in them one below another.
const LINE_BOXES = new Set(['block', 'list-item', 'flow-root', 'table-cell', 'table-caption']);

/**
 * Puts a copy of a sanitised document into `target` a slice per frame, so a
 * long document shows its top at once and the page keeps drawing while the
 * rest follows; a huge block comes a part at a time too. The returned
 * function stops it.
 */
export function showInSlices(target: Element, doc: Element, nextFrame: (step: () => void) => void): () => void {
  target.replaceChildren();
  const slices = new TreeSlices(doc, target);
  let frameNodes = FIRST_FRAME_NODES;
  let stopped = false;
  // The paragraphs shown in parts; only the last may still be under way.
  const parted: LineParts[] = [];
  let pending = false;
  const schedule = () => {
    if (pending || stopped) return;
    pending = true;
    nextFrame(() => {
      pending = false;
      step();
    });
  };
  // A change of width is seen to in the next frame: changed in the
  // observer, the page would have to lay out again in the same frame.
  const widths = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
  const step = () => {
    if (stopped) return;
    for (const paragraph of parted) paragraph.checkWidth();
    const start = performance.now();
    for (let left = frameNodes; left > 0; ) {
      const lines = parted.at(-1);
      if (lines !== undefined && !lines.done) {
        left -= lines.next();
      } else {
        const piece = slices.take(Math.min(left, FRAME_PIECE));
        if (piece === null) break;
        if ('open' in piece) {
          const copy = piece.open.cloneNode(false) as Element;
          piece.into.append(copy);
          const style = holdsLines(piece.open) ? getComputedStyle(copy) : null;
          // Lines that end at a newline only, as a code block's, whatever the width.
          const unwrapped = style?.whiteSpace === 'pre';
          if (style === null || (piece.open.firstElementChild === null && !unwrapped)) {
            // A bare text that wraps is added to cheaply as it is, a part at a time.
            slices.enter(piece.open, copy);
          } else if (LINE_BOXES.has(style.display)) {
            parted.push(new LineParts(piece.open, copy, unwrapped));
            if (!unwrapped) widths?.observe(copy);
          } else {
            copy.replaceWith(piece.open.cloneNode(true));
          }
          left -= 1;
        } else {
          piece.into.append(...inLineBox(piece.into, piece.nodes));
          left -= piece.weight;
        }
      }
      // A frame whose time is up leaves the rest to the next.
      if (left > 0 && performance.now() - start >= FRAME_MS) break;
    }
    // Laid out now, so the time taken counts what the frame costs.
    void target.scrollHeight;
    const took = performance.now() - start;
    if (took < FRAME_MS) frameNodes = Math.round(frameNodes * Math.min(2, FRAME_MS / Math.max(1, took)));
    else if (took > SLOW_FRAME_MS) frameNodes = Math.max(FIRST_FRAME_NODES, frameNodes / 2);
    if (!slices.done || parted.at(-1)?.done === false) schedule();
  };
  step();
  return () => {
    stopped = true;
    widths?.disconnect();
  };
}

// A little of everything a README or changelog holds, each kind of text
// with every printable ASCII character.
const PRINTABLE = Array.from({ length: 94 }, (_, n) => String.fromCharCode(33 + n))
  .join(' ')
  .replaceAll('&', '&amp;')
  .replaceAll('<', '&lt;');
const SAMPLE =
  `<h1>${PRINTABLE}</h1><h2>${PRINTABLE}</h2><h3>${PRINTABLE}</h3><p>${PRINTABLE} <strong>${PRINTABLE}</strong> ` +
  `<em>${PRINTABLE}</em> <code>${PRINTABLE}</code> <a href="https://example.com/">${PRINTABLE}</a></p>` +
  `<ul><li>${PRINTABLE}<ul><li>two</li></ul></li></ul><ol><li>first</li></ol><blockquote><p>quoted</p></blockquote>` +
  `<pre><code class="language-js">${PRINTABLE}\n</code></pre>` +
  '<table><thead><tr><th>a</th><th align="right">b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table><hr>';

let warmed = false;
// Frames in a row, each drawn soon after the one before, that tell the
// window's start-up is over, and the dashboard's: half a second of them.
const CALM_FRAMES = 30;
const CALM_FRAME_MS = 50;
// Set once a document (or the warm-up) has gone the way: warming up after
// that would only cost the page again.
let wayTaken = false;

/**
 * Once the page is idle after start-up, runs the whole way once with a
 * sample: the first long document would otherwise pay on its own for
 * compiling the code, for the fonts and glyphs of each kind of text, and
 * for the compositor's first rounded box that clips a scrolled one (the
 * panel). The sample is drawn a part a frame in such a box behind the
 * app, under the page's opaque background, so it is never seen.
 */
export function warmUpWhenIdle(styleClass: string): void {
  if (warmed || typeof document === 'undefined') return;
  warmed = true;
  // WebKit has no idle callback: the calm frames alone tell. A second's
  // wait on top left a document opened soon after start-up to pay for what
  // the warm-up spares (a gap of up to half a second).
  const idle = globalThis.requestIdleCallback ?? ((run: () => void) => setTimeout(run));
  // Not among the window's own first frames, which take over half a second:
  // with the warm-up's first frame they made one gap of one and a half.
  const afterCalmFrames = (run: () => void) => {
    let last = performance.now();
    let calm = 0;
    const frame = (now: number) => {
      calm = now - last < CALM_FRAME_MS ? calm + 1 : 0;
      last = now;
      if (calm >= CALM_FRAMES) run();
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  };
  idle(() => afterCalmFrames(() => {
    if (wayTaken) return;
    void sanitizeDocument(SAMPLE, async () => true).then((doc) => {
      if (doc === null) return;
      const frame = document.createElement('div');
      // Out of the tab order and the accessibility tree: the sample has a link.
      frame.inert = true;
      frame.style.cssText =
        'position:fixed;left:0;top:0;width:480px;height:360px;z-index:-1;display:flex;border:1px solid;' +
        'border-radius:12px;overflow:hidden;pointer-events:none';
      const box = document.createElement('div');
      box.className = styleClass;
      box.style.cssText = 'flex:1;min-height:0;padding:16px 24px;overflow:auto;contain:content';
      frame.append(box);
      document.body.append(frame);
      // A part a frame, so that no frame pays for everything at once.
      const parts = [...doc.children];
      const next = (): void => {
        const part = parts.shift();
        if (part === undefined) {
          frame.remove();
          return;
        }
        box.replaceChildren(part.cloneNode(true), document.createElement('div'));
        (box.lastChild as HTMLElement).style.height = '200vh';
        void afterNextFrame().then(next);
      };
      next();
    });
  }));
}
