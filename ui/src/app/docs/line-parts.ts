// A long paragraph put on screen a part at a time. Added to in place, the
// browser lays the whole paragraph out again for each addition, and all at
// once it is one frame of half a second; so each part is a block of its
// own that ends where its last whole line ends, and the next part starts
// with that line. Line breaking goes from the start of a paragraph on, so
// the lines are those of the paragraph laid out whole, at this width.

import { cutAt } from './tree-slices';

/** Marks the blocks that hold a paragraph's parts. */
export const LINES_MARK = 'doc-lines';
/** Marks the halves of an element that two parts share: "start" on the later half, "end" on the earlier. */
export const CUT_MARK = 'doc-cut';
/** Marks the boxes that hold the parts of a long line that is not wrapped. */
export const LINE_PART_MARK = 'doc-line-part';
// Parts of a text this long, with no line end or tab in them, lie inside a
// long line.
const LINE_PART_CHARS = 1024;

// Text of a part, in characters; an element counts as this many too, and
// as one node of a frame's work.
const PART_CHARS = 8 * 1024;
const ELEMENT_CHARS = 64;
const PART_NODES = PART_CHARS / ELEMENT_CHARS;

/** A place in a tree: before the child at `offset`, or before the character at `offset` of a text. */
interface Point {
  node: Node;
  offset: number;
}

const HTML_SPACE = /[ \t\n\f\r]/;

// Elements drawn as one box in a line, whatever they hold.
const PICTURES = new Set(['img', 'svg', 'video', 'audio', 'canvas', 'iframe', 'object', 'embed', 'math', 'meter', 'progress']);

function isPicture(node: Node): node is Element {
  return node instanceof Element && PICTURES.has(node.localName);
}

/** Where the character at `offset` of `text` is drawn; null when it is not. */
function charBox(text: Text, offset: number): DOMRect | null {
  const range = text.ownerDocument.createRange();
  const high = text.data.charCodeAt(offset);
  range.setStart(text, offset);
  range.setEnd(text, Math.min(text.length, offset + (high >= 0xd800 && high <= 0xdbff ? 2 : 1)));
  return drawn(range.getBoundingClientRect());
}

function drawn(box: DOMRect): DOMRect | null {
  return box.width === 0 && box.height === 0 ? null : box;
}

/** The place just before `node`, in its parent. */
function pointBefore(node: Node): Point {
  const parent = node.parentNode!;
  return { node: parent, offset: Array.prototype.indexOf.call(parent.childNodes, node) };
}

/**
 * A part of a long line that is not wrapped (a code block's) goes on screen
 * in a box of its own within the line: added to as text, the browser lays
 * the whole line out again for each part, and a line of 400 KB took a
 * second a frame. A box lays out its own text only, which looks the same
 * but for tabs, which stop at columns counted from the box; so a part with
 * a tab stays text. Whether `nodes` are such a part of a line:
 */
export function isLinePart(nodes: Node[]): nodes is Text[] {
  // The parser keeps a long text in several.
  let length = 0;
  for (const node of nodes) {
    if (!(node instanceof Text) || /[\n\r\t\f]/.test(node.data)) return false;
    length += node.length;
  }
  return length >= LINE_PART_CHARS;
}

/** A box of its own for a part of a long line. */
export function lineBox(texts: Text[]): Element {
  const box = texts[0].ownerDocument.createElement('span');
  box.setAttribute(LINE_PART_MARK, '');
  box.append(...texts);
  return box;
}

/** The deepest last node in `node`. */
function lastLeaf(node: Node): Node {
  let at = node;
  while (at.lastChild !== null) at = at.lastChild;
  return at;
}

function addMark(element: Element, mark: string): void {
  const marks = element.getAttribute(CUT_MARK);
  element.setAttribute(CUT_MARK, marks === null ? mark : `${marks} ${mark}`);
}

export class LineParts {
  // Where the next part starts in the paragraph; null once all is shown.
  private point: Point | null;
  private partChars = PART_CHARS;
  private parts = 0;
  // The paragraph's width when its parts were laid out.
  private width = -1;
  // The block that the next part goes on in, where a line longer than a
  // part was cut.
  private open: Element | null = null;

  /**
   * Shows the content of `source`, an element that holds only lines, in
   * `copy`, its empty copy on the page. Its lines are `unwrapped` when they
   * end at a newline only, as in a code block: its parts are then cut after
   * one, with no need to ask where the page draws what, at any width.
   */
  constructor(
    private readonly source: Element,
    private readonly copy: Element,
    private readonly unwrapped = false,
  ) {
    this.point = { node: source, offset: 0 };
  }

  get done(): boolean {
    return this.point === null;
  }

  /**
   * After a change of width, the parts' lines are not the paragraph's any
   * more: shown whole once all are shown, else started again.
   */
  checkWidth(): void {
    if (this.width < 0 || this.copy.clientWidth === this.width) return;
    this.width = -1;
    if (this.point === null) {
      if (this.parts > 0) this.copy.replaceChildren(...this.copy.ownerDocument.importNode(this.source, true).childNodes);
    } else {
      this.copy.replaceChildren();
      this.point = { node: this.source, offset: 0 };
      this.partChars = PART_CHARS;
    }
    this.parts = 0;
  }

  /** Puts the next part on screen; answers its weight in nodes. */
  next(): number {
    const start = this.point;
    if (start === null) return 0;
    if (this.unwrapped) return this.nextLines(start);
    const end = this.advance(start, this.partChars);
    const content = this.copyBetween(start, end);
    if (end === null && this.parts === 0) {
      // All in one part: as it is, with no block around it.
      this.copy.append(content);
      this.point = null;
      return PART_NODES;
    }
    const block = this.copy.ownerDocument.createElement('div');
    block.setAttribute(LINES_MARK, '');
    block.append(content);
    this.markStart(block, start);
    this.copy.append(block);
    if (end === null) {
      this.point = null;
      return PART_NODES;
    }
    this.width = this.copy.clientWidth;
    const split = this.lastLineStart(block);
    if (split === null) {
      // One line (or nothing laid out, as in a hidden panel): tried again
      // with more, and at last all that is left in one part.
      block.remove();
      this.partChars = this.copy.getClientRects().length === 0 ? Infinity : this.partChars * 2;
      return PART_NODES;
    }
    this.point = this.inSource(block, start, split);
    const cut = block.ownerDocument.createRange();
    cut.setStart(split.node, split.offset);
    cut.setEnd(block, block.childNodes.length);
    cut.deleteContents();
    this.markEnd(block, split.node);
    // A justified paragraph's lines all go edge to edge but its last.
    if (getComputedStyle(block).textAlign === 'justify') block.style.textAlignLast = 'justify';
    this.partChars = PART_CHARS;
    this.parts++;
    return PART_NODES;
  }

  /**
   * The next part of lines that end at a newline only: up to the last
   * newline within a part's length, so the next part starts a line; in a
   * line longer than that, the part ends mid-line and the next goes on in
   * the same block.
   */
  private nextLines(start: Point): number {
    const end = this.advance(start, PART_CHARS);
    const lineEnd = end === null ? null : this.lineEndBefore(start, end);
    const cut = lineEnd ?? end;
    const content = this.copyBetween(start, cut);
    if (cut === null && this.parts === 0) {
      this.copy.append(content);
      this.point = null;
      return PART_NODES;
    }
    const part = this.copy.ownerDocument.createDocumentFragment();
    part.append(content);
    this.markStart(part, start);
    if (cut !== null) this.markEnd(part, lastLeaf(part));
    // The texts of a long line, each in a box, as the line is added to.
    const texts: Text[] = [];
    const walker = part.ownerDocument.createTreeWalker(part, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) texts.push(node as Text);
    for (const text of texts) {
      const [parent, place] = [text.parentNode!, text.nextSibling];
      if (this.inBlockStyle(text) && isLinePart([text])) parent.insertBefore(lineBox([text]), place);
    }
    let block = this.open;
    if (block === null) {
      block = this.copy.ownerDocument.createElement('div');
      block.setAttribute(LINES_MARK, '');
      this.copy.append(block);
    }
    block.append(part);
    this.open = cut !== null && lineEnd === null ? block : null;
    this.point = cut;
    this.parts++;
    return PART_NODES;
  }

  /** The point just after the last newline between `start` and `end`, where a line starts; null when none is. */
  private lineEndBefore(start: Point, end: Point): Point | null {
    const range = this.source.ownerDocument.createRange();
    range.setStart(start.node, start.offset);
    range.setEnd(end.node, end.offset);
    const walker = this.source.ownerDocument.createTreeWalker(this.source, NodeFilter.SHOW_TEXT);
    walker.currentNode = end.node;
    let upTo = end.offset;
    for (let node: Node | null = end.node; node instanceof Text; node = walker.previousNode()) {
      if (node !== end.node) upTo = node.length;
      const from = node === start.node ? start.offset : 0;
      if (range.comparePoint(node, upTo) < 0) break;
      const at = node.data.slice(from, upTo).lastIndexOf('\n');
      if (at >= 0 && this.inBlockStyle(node)) return { node, offset: from + at + 1 };
      if (node === start.node) break;
    }
    return null;
  }

  /** Whether a text's lines are laid out as its block's are: none of the elements around it is styled on its own. */
  private inBlockStyle(text: Text): boolean {
    for (let at = text.parentElement; at !== null && at !== this.source; at = at.parentElement) {
      if (at.hasAttribute('style')) return false;
    }
    return true;
  }

  /** A copy of what lies between `start` and `end` (null: the end of the paragraph), with the elements around it. */
  private copyBetween(start: Point, end: Point | null): Node {
    const range = this.source.ownerDocument.createRange();
    range.setStart(start.node, start.offset);
    if (end === null) range.setEnd(this.source, this.source.childNodes.length);
    else range.setEnd(end.node, end.offset);
    let content: Node = range.cloneContents();
    // The copy holds the elements partly in the range below the range's
    // common ancestor; that one and those around it are wanted too.
    const common = range.commonAncestorContainer;
    for (let at = common instanceof Element ? common : common.parentNode; at !== this.source && at !== null; at = at.parentNode) {
      const shell = at.cloneNode(false);
      shell.appendChild(content);
      content = shell;
    }
    return content;
  }

  /** The point `chars` characters (an element counting ELEMENT_CHARS) past `from`, at a text; null past the end. */
  private advance(from: Point, chars: number): Point | null {
    const walker = this.source.ownerDocument.createTreeWalker(this.source, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    let node: Node | null;
    let offset = 0;
    if (from.node instanceof Text) {
      node = walker.currentNode = from.node;
      offset = from.offset;
    } else {
      // Before a child; all places are, but the paragraph's end.
      node = from.node.childNodes[from.offset] ?? null;
      if (node !== null) walker.currentNode = node;
    }
    let left = chars;
    for (; node !== null; node = walker.nextNode(), offset = 0) {
      if (node instanceof Text) {
        if (left <= 0) return { node, offset: 0 };
        if (node.length - offset > left) return { node, offset: cutAt(node.data, offset + left) };
        left -= node.length - offset;
      } else {
        left -= ELEMENT_CHARS;
      }
    }
    return null;
  }

  /** The elements of the paragraph that hold `point`, outermost first. */
  private around(point: Point): Element[] {
    const elements: Element[] = [];
    for (let node: Node | null = point.node; node !== null && node !== this.source; node = node.parentNode) {
      if (node instanceof Element) elements.unshift(node);
    }
    return elements;
  }

  /**
   * The point in the paragraph that `split` in `block` stands for. The
   * block copies, in order, the elements around `start`, then everything
   * from `start` on: walked side by side, the two trees meet node for node.
   */
  private inSource(block: Element, start: Point, split: Point): Point {
    const copies = block.ownerDocument.createTreeWalker(block);
    const originals = this.source.ownerDocument.createTreeWalker(this.source);
    const ahead = this.around(start);
    let following: Node | null = start.node instanceof Text ? start.node : (start.node.childNodes[start.offset] ?? null);
    if (following !== null) originals.currentNode = following;
    // The split is at a character of a text, or before a picture.
    const target = split.node instanceof Text ? split.node : split.node.childNodes[split.offset];
    for (let copy = copies.nextNode(); copy !== null; copy = copies.nextNode()) {
      let original: Node | null;
      if (ahead.length > 0) {
        original = ahead.shift()!;
      } else {
        original = following;
        following = originals.nextNode();
      }
      if (copy !== target || original === null) continue;
      if (original instanceof Text) {
        return { node: original, offset: split.offset + (original === start.node ? start.offset : 0) };
      }
      return pointBefore(original);
    }
    // Not reached: the split is in the block.
    return { node: this.source, offset: this.source.childNodes.length };
  }

  /**
   * Where the last line of a laid out block starts: before the first
   * character or picture drawn on that line. Null when the block is one
   * line, or not laid out.
   */
  private lastLineStart(block: Element): Point | null {
    // What a line holds, in order: characters (a text and an offset) and pictures.
    const nodes: Node[] = [];
    const offsets: number[] = [];
    const walker = block.ownerDocument.createTreeWalker(block, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, (node) =>
      node.parentNode !== null && isPicture(node.parentNode) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
    );
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node instanceof Text) {
        const data = node.data;
        for (let n = 0; n < data.length; n++) {
          const code = data.charCodeAt(n);
          if (HTML_SPACE.test(data[n]) || (code >= 0xdc00 && code <= 0xdfff)) continue;
          nodes.push(node);
          offsets.push(n);
        }
      } else if (isPicture(node)) {
        nodes.push(node);
        offsets.push(-1);
      }
    }
    const boxOf = (n: number): DOMRect | null =>
      offsets[n] >= 0 ? charBox(nodes[n] as Text, offsets[n]) : drawn((nodes[n] as Element).getBoundingClientRect());
    let last: DOMRect | null = null;
    let lastIndex = nodes.length;
    while (last === null && lastIndex > 0) last = boxOf(--lastIndex);
    if (last === null) return null;
    // What is drawn on the last line reaches below the top of the last
    // thing drawn; what is on the lines before ends above it.
    const lastTop = last.top;
    const onLastLine = (n: number) => {
      const box = boxOf(n);
      return box !== null && box.bottom > lastTop;
    };
    // Lines follow each other down.
    let low = 0;
    let high = lastIndex;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (onLastLine(middle)) high = middle;
      else low = middle + 1;
    }
    if (low === 0) return null;
    return offsets[low] >= 0 ? { node: nodes[low], offset: offsets[low] } : pointBefore(nodes[low]);
  }

  /** Marks the copies, at the start of `block`, of the elements around `start` that began in an earlier part. */
  private markStart(block: ParentNode, start: Point): void {
    if (start.node === this.source) return;
    const before = this.drawnBefore(start);
    let copy: Node | null = block;
    for (const element of this.around(start)) {
      copy = copy.firstChild;
      if (!(copy instanceof Element) || copy.localName !== element.localName) return;
      if (before !== null && element.contains(before)) addMark(copy, 'start');
    }
  }

  /** The last text with characters, or picture, of the paragraph before `point`; null when none. */
  private drawnBefore(point: Point): Node | null {
    if (point.node instanceof Text && point.offset > 0) return point.node;
    const walker = this.source.ownerDocument.createTreeWalker(this.source);
    walker.currentNode = point.node instanceof Text ? point.node : point.node.childNodes[point.offset];
    for (let node = walker.previousNode(); node !== null; node = walker.previousNode()) {
      if (node instanceof Text ? node.length > 0 : isPicture(node)) return node;
    }
    return null;
  }

  /** After the cut at `node`: drops what was left empty around it, and marks the rest as going on in the next part. */
  private markEnd(block: ParentNode, node: Node): void {
    for (let at: Node | null = node; at !== null && at !== block; ) {
      const parent: Node | null = at.parentNode;
      if (at instanceof Text ? at.length === 0 : !at.hasChildNodes()) parent?.removeChild(at);
      else if (at instanceof Element) addMark(at, 'end');
      at = parent;
    }
  }
}
