// Hands out copies of a parsed tree in pieces of bounded size, in document
// order, so work on a long document (sanitising it, putting it on screen) can
// pause between pieces. One huge block (a table of thousands of rows, quotes
// nested thousands deep, a long code block) is opened and its children handed
// out in turn, at any depth; a long text goes in parts. The tree itself is
// never changed.

/** Copies of a run of siblings that fits the budget, their weight, and the node they go into. */
export interface Siblings {
  nodes: Node[];
  weight: number;
  into: ParentNode;
}

/** An element too big for one piece: the caller makes its own copy and says where its children go. */
export interface Opened {
  open: Element;
  into: ParentNode;
}

// A text counts as one node per this many characters too: a long text costs
// its layout, although it is one node.
const CHARS_PER_NODE = 64;

function weightOf(node: Node): number {
  return node.nodeType === Node.TEXT_NODE ? 1 + Math.floor((node as Text).length / CHARS_PER_NODE) : 1;
}

function isTemplate(node: Node): node is HTMLTemplateElement {
  return node instanceof Element && node.localName === 'template' && 'content' in node;
}

/** Where a node's children are: a template keeps its own apart, in its content. */
function childrenOf(node: Node): Node {
  return isTemplate(node) ? node.content : node;
}

/** The weight of a node and everything beneath it, or a number above `limit` once it passes it. */
function weightUpTo(node: Node, limit: number): number {
  let total = 0;
  // Nodes whose own weight and their later siblings' are still to be added;
  // no recursion, so any depth is fine.
  const pending: Node[] = [node];
  while (pending.length > 0 && total <= limit) {
    const at = pending.pop() as Node;
    total += weightOf(at);
    if (at !== node && at.nextSibling !== null) pending.push(at.nextSibling);
    const inner = childrenOf(at).firstChild;
    if (inner !== null) pending.push(inner);
  }
  return total;
}

export class TreeSlices {
  // The places still being filled: `next` and its later siblings go into `into`.
  private readonly stack: { next: Node | null; into: ParentNode }[];
  // Characters of the text at the top's `next` already handed out.
  private offset = 0;

  /** Hands out the children of `root`, whose copies go into `into`. */
  constructor(root: Node, into: ParentNode) {
    this.stack = [{ next: childrenOf(root).firstChild, into }];
  }

  get done(): boolean {
    return this.place() === null;
  }

  /**
   * The next piece: copies of the following siblings while they fit
   * `budget` together (at least one, a long text in parts); or an element
   * whose children do not fit, to be followed by `enter`.
   */
  take(budget: number): Siblings | Opened | null {
    const place = this.place();
    if (place === null) return null;
    const nodes: Node[] = [];
    let used = 0;
    for (let node = place.next; node !== null && used < budget; node = place.next) {
      if (node instanceof Text && (this.offset > 0 || weightOf(node) > budget - used)) {
        const end = cutAt(node.data, this.offset + Math.max(1, budget - used) * CHARS_PER_NODE);
        nodes.push(node.ownerDocument.createTextNode(node.data.slice(this.offset, end)));
        used += 1 + Math.floor((end - this.offset) / CHARS_PER_NODE);
        this.offset = end < node.length ? end : 0;
        if (this.offset === 0) place.next = node.nextSibling;
        continue;
      }
      const weight = weightUpTo(node, budget - used);
      if (used + weight > budget) {
        // The rest next time; a node too big alone is opened.
        if (nodes.length > 0) break;
        if (childrenOf(node).firstChild !== null) {
          place.next = node.nextSibling;
          return { open: node as Element, into: place.into };
        }
      }
      nodes.push(node.cloneNode(true));
      used += weight;
      place.next = node.nextSibling;
    }
    return { nodes, weight: used, into: place.into };
  }

  /**
   * The children of an opened element go next, before its later siblings,
   * into `into`: the element's copy, or the place it was taken from when only
   * its content stays; none when null.
   */
  enter(opened: Element, into: ParentNode | null): void {
    if (into === null) return;
    this.stack.push({ next: childrenOf(opened).firstChild, into: childrenOf(into as Element) as ParentNode });
  }

  // The innermost place with nodes left, after dropping the finished ones.
  private place(): { next: Node | null; into: ParentNode } | null {
    while (this.stack.length > 0) {
      const top = this.stack[this.stack.length - 1];
      if (top.next !== null) return top;
      this.stack.pop();
    }
    return null;
  }
}

/** Where a long text is cut near `at`: never between the two halves of a character. */
export function cutAt(text: string, at: number): number {
  if (at >= text.length) return text.length;
  const code = text.charCodeAt(at - 1);
  return code >= 0xd800 && code <= 0xdbff ? at + 1 : at;
}
