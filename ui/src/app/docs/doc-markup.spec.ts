import DOMPurify from 'dompurify';
import { DOC_SANITIZE, RUN_MARK, sanitizeDocument, showInSlices } from './doc-markup';
import { openApiMarkup } from './doc-rules';
import { CUT_MARK, LINE_PART_MARK, LINES_MARK } from './line-parts';

const keepGoing = async () => true;

/** A copy without the plain boxes that hold runs of a block's children. */
function withoutRuns(root: Element): Element {
  const copy = root.cloneNode(true) as Element;
  for (const run of copy.querySelectorAll(`[${RUN_MARK}]`)) run.replaceWith(...run.childNodes);
  return copy;
}

async function clean(html: string): Promise<string | undefined> {
  const doc = await sanitizeDocument(html, keepGoing);
  return doc ? withoutRuns(doc).innerHTML : undefined;
}

const repeat = (count: number, piece: (n: number) => string) => Array.from({ length: count }, (_, n) => piece(n)).join('');

describe('sanitizeDocument', () => {
  afterEach(() => vi.restoreAllMocks());

  it('strips scripts, inline handlers and script links', async () => {
    const html = await clean(
      '<h1>Title</h1>\n<p>Some <em>text</em>.</p>\n<script>alert(1)</script>\n<img src="x.png" onerror="alert(2)">\n' +
        '<p><a href="javascript:alert(3)">go</a></p>',
    );
    expect(html).toContain('<h1 id="user-content-title">Title</h1>');
    expect(html).toContain('<em>text</em>');
    expect(html).not.toContain('<script');
    expect(html).not.toContain('onerror');
    expect(html).not.toContain('javascript:');
  });

  it("keeps a document's style elements from reaching the page, also the leading ones", async () => {
    const html = await clean('<style>body { display: none }</style>\n<p align="center">Logo</p><style>p { color: red }</style>');
    expect(html).not.toContain('<style');
    expect(html).not.toContain('display: none');
    expect(html).not.toContain('color: red');
    expect(html).toContain('<p align="center">Logo</p>');
  });

  it('sanitises a long document in slices, numbering headings across them, and stops when it is not wanted', async () => {
    // Each look at the clock finds 30 ms gone: a pause every few pieces.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 30));
    const release = (n: number) =>
      `<h2>1.${n}.0</h2>\n<ul>\n<li>Fix <code>x</code> (<a href="https://x.test/${n}" onclick="a()">#${n}</a>)</li>\n</ul>\n`;
    const long = repeat(300, (n) => release(n % 100));
    let pauses = 0;
    const whole = await sanitizeDocument(long, async () => (++pauses, true));
    expect(whole?.querySelectorAll('li a[href^="https://x.test/"]')).toHaveLength(300);
    expect(whole?.querySelector('[onclick]')).toBeNull();
    // Repeated headings are numbered across slices.
    expect(whole?.querySelectorAll('h2')[299].id).toBe('user-content-1990-2');
    expect(pauses).toBeGreaterThan(1);
    let asked = 0;
    expect(await sanitizeDocument(long, async () => ++asked < 2)).toBeNull();
    expect(asked).toBe(2);
  }, 30_000);

  it('shows an OpenAPI text verbatim, its markup escaped and quotes kept', async () => {
    const markup = openApiMarkup('a: "<b>x</b> & \'y\'"');
    expect(markup).toBe('<pre><code>a: "&lt;b&gt;x&lt;/b&gt; &amp; \'y\'"</code></pre>');
    expect(await clean(markup)).toBe(markup);
  });

  // One huge block used to go to the sanitiser in one call, holding the page
  // up for seconds. Each is now sanitised in pieces, with the result of one
  // call of the sanitiser on the whole document.
  const huge: [string, string][] = [
    ['a table of many rows', `<table><thead><tr><th id="h">a</th><th>b</th></tr></thead><tbody>${repeat(300, (n) => `<tr><td><code>${n}</code></td><td onclick="x()"><a href="https://x.test/${n}">${n}</a></td></tr>`)}</tbody></table>`],
    ['quotes nested deep', `${'<blockquote>\n'.repeat(300)}<p>end</p>${'</blockquote>\n'.repeat(300)}`],
    ['lists nested deep', `${'<ul>\n<li>a\n'.repeat(300)}end${'</li>\n</ul>\n'.repeat(300)}`],
    ['a paragraph of many inline parts', `<p>${repeat(600, (n) => `word <em>${n}</em> <a href="javascript:x()">l</a> `)}</p>`],
    ['a long code block', `<pre><code class="language-js">${repeat(1500, (n) => `const a${n} = b &lt;c&gt; // &amp;\n`)}</code></pre>`],
    ['a huge element with unsafe attributes', `<div id="location" onmouseover="x()" style="color:red">${repeat(800, (n) => `<span>${n}</span>`)}</div>`],
    ['a huge link to a script', `<a href="javascript:alert(1)" name="top">${repeat(800, (n) => `<b>${n}</b>`)}</a>`],
    ['SVG with many children, nested', `<p>before</p><svg viewBox="0 0 10 10"><g>${repeat(500, (n) => `<circle r="${n}"/><text>t<a href="javascript:x()">s</a></text>`)}</g><foreignObject><div>${repeat(400, () => '<p>in <b>html</b></p>')}</div></foreignObject><script>x()</script></svg>`],
    ['SVG elements outside SVG, in a huge block', `<div>${repeat(500, () => '<circle r="1"></circle><p>keep</p>')}</div>`],
    ['MathML with many children', `<math><mrow>${repeat(600, (n) => `<mi>x${n}</mi><mo>+</mo>`)}</mrow></math>`],
    ['a template with huge content', `<p>before</p><template><p>a</p>${repeat(600, () => '<p onclick="x()">t</p><script>x()</script>')}</template><p>after</p>`],
    ['a huge form, its fields and buttons', `<form action="/"><p>Account</p>${repeat(400, () => '<label>User <input></label><button>Go</button>')}</form>`],
    ['a huge select', `<select>${repeat(800, (n) => `<option>${n}</option>`)}</select>`],
    ['a huge style, script and noscript', `<p>before</p><style>${repeat(3000, () => 'p{color:red}')}</style><script>${'x();'.repeat(10000)}</script><noscript>${repeat(800, () => '<p>n</p>')}</noscript><p>end</p>`],
  ];
  it.each(huge)('sanitises %s in pieces, with the result of one call', async (_name, html) => {
    const calls: number[] = [];
    const sanitize = DOMPurify.sanitize.bind(DOMPurify);
    vi.spyOn(DOMPurify, 'sanitize').mockImplementation(((dirty: Node, config: object) => {
      const walker = document.createTreeWalker(dirty, NodeFilter.SHOW_ALL);
      let nodes = 0;
      while (walker.nextNode()) nodes++;
      calls.push(nodes);
      return sanitize(dirty, config);
    }) as typeof DOMPurify.sanitize);
    const sliced = await clean(html);
    vi.restoreAllMocks();
    expect(sliced).toBe(DOMPurify.sanitize(html, DOC_SANITIZE));
    expect(calls.length).toBeGreaterThan(1);
    // A piece and the few elements around it that it is judged by.
    expect(Math.max(...calls)).toBeLessThan(600);
  }, 30_000);
});

describe('showInSlices', () => {
  afterEach(() => vi.restoreAllMocks());

  function sanitised(html: string): Element {
    const doc = document.implementation.createHTMLDocument('').createElement('div');
    doc.innerHTML = html;
    return doc;
  }

  function runFrames(target: Element, doc: Element): { first: Element; frames: number } {
    const frames: (() => void)[] = [];
    showInSlices(target, doc, (step) => frames.push(step));
    const first = target.cloneNode(true) as Element;
    let count = 1;
    for (; frames.length; count++) frames.shift()!();
    return { first, frames: count };
  }

  function mostSiblings(root: Element, selector: string): number {
    const counts = new Map<Node, number>();
    for (const element of root.querySelectorAll(selector))
      counts.set(element.parentNode!, (counts.get(element.parentNode!) ?? 0) + 1);
    return Math.max(...counts.values());
  }

  // 25,000 rules in one box took WebKit a minute to lay out, each box with a
  // layer of its own costing more the more siblings it has.
  it('puts the blocks of a box with many children in runs, and the items of an unordered list, leaving lines and numbered lists whole', async () => {
    const rules = repeat(1000, () => '<hr>\n');
    const inline = 'tail <em>a</em> <em>b</em> end';
    const html =
      `${rules}<blockquote>\n${rules}</blockquote>\n<div>${repeat(150, (n) => `<p>${n}</p>`)}${inline}</div>` +
      `<ul>${repeat(300, (n) => `<li>${n}</li>`)}</ul><ol start="3">${repeat(300, (n) => `<li>${n}</li>`)}</ol>` +
      `<p>${repeat(300, (n) => `<code>${n}</code> `)}</p>`;
    const doc = await sanitizeDocument(html, async () => true);
    const target = document.createElement('article');
    runFrames(target, doc!);
    expect(withoutRuns(target).innerHTML).toBe(html);
    expect(mostSiblings(target, 'hr')).toBeLessThanOrEqual(100);
    expect(mostSiblings(target, 'p')).toBeLessThanOrEqual(100);
    expect(mostSiblings(target, 'ul li')).toBeLessThanOrEqual(100);
    expect(target.querySelector('ol')!.children).toHaveLength(300);
    expect(target.querySelector('ol + p')!.children).toHaveLength(300);
    const tail = target.querySelector('blockquote + div')!;
    expect([...tail.childNodes].slice(-5).map((node) => node.textContent)).toEqual(['tail ', 'a', ' ', 'b', ' end']);
  });

  /**
   * Shows 20,000 paragraphs on a clock that moves with the work, each one put
   * in costing `cost()` ms when the clock is next looked at, and answers the
   * paragraphs each frame adds, the first frame's included; `before(n)` runs
   * before the nth frame after the first. A paragraph is two nodes: a frame
   * of 500 nodes adds 250 of them.
   */
  function paragraphsPerFrame(cost: () => number, count: number, before?: (n: number) => void): number[] {
    const target = document.createElement('article');
    const shown = () => target.getElementsByTagName('p').length;
    let clock = 0;
    let counted = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => {
      const now = shown();
      clock += (now - counted) * cost();
      counted = now;
      return clock;
    });
    const frames: (() => void)[] = [];
    showInSlices(target, sanitised(repeat(20000, (n) => `<p>${n}</p>`)), (step) => frames.push(step));
    const added = [shown()];
    for (let n = 0; n < count; n++) {
      before?.(n);
      const at = shown();
      frames.shift()!();
      added.push(shown() - at);
    }
    return added;
  }

  // Each node costs more the more of a long document is shown: frames grew
  // to seconds when they only ever grew.
  it('halves the work of a frame after a slow one, down to where it started', () => {
    let cost = 0.001;
    const added = paragraphsPerFrame(() => cost, 8, (n) => {
      if (n === 3) cost = 1;
    });
    // Once each paragraph costs a millisecond, a frame stops at its first
    // piece, over its time; the work asked of the next halves each time.
    expect(added).toEqual([250, 500, 1000, 2000, 500, 500, 500, 500, 250]);
  });

  // A frame's cost per node can jump: doubled after a frame of 88 ms, the
  // next took close to a second.
  it('grows the work of a frame no further than its time allows', () => {
    const added = paragraphsPerFrame(() => 0.15, 3);
    // The first frame took 37.5 ms: the next is 1.6 times larger, not twice,
    // and that fills the frame's time.
    expect(added).toEqual([250, 400, 400, 400]);
  });

  // Deep in a tree each node costs more than near the top: a frame sized
  // by the one before stops once its time is up, whatever it was asked.
  it('stops a frame once its time is up, before the nodes it was sized for', () => {
    let cost = 0.001;
    const added = paragraphsPerFrame(() => cost, 4, (n) => {
      if (n === 3) cost = 0.08;
    });
    // Asked for 4,000 paragraphs, the frame puts in pieces of 500 until 60 ms are gone.
    expect(added).toEqual([250, 500, 1000, 2000, 1000]);
  });

  it('puts the top at once and the rest a slice per frame, and stops when told', () => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const html = repeat(1500, (n) => `<p>${n} ${'x'.repeat(100)}</p>`);
    const target = document.createElement('article');
    target.innerHTML = '<p>old</p>';
    const { first } = runFrames(target, sanitised(html));
    expect(first.textContent).not.toContain('old');
    const shown = first.querySelectorAll('p').length;
    expect(shown).toBeGreaterThan(0);
    expect(shown).toBeLessThan(1500);
    expect(withoutRuns(target).innerHTML).toBe(html);

    const frames: (() => void)[] = [];
    const stopped = document.createElement('article');
    const stop = showInSlices(stopped, sanitised(html), (step) => frames.push(step));
    stop();
    frames.shift()!();
    expect(stopped.querySelectorAll('p')).toHaveLength(shown);
  });

  // Each came whole in one frame: laid out at once, it held the page up.
  const blocks: [string, string, string][] = [
    ['a table of many rows', `<table><tbody>${repeat(1500, (n) => `<tr><td>${n}</td><td><a href="#x">x</a></td></tr>`)}</tbody></table>`, 'tr'],
    ['quotes nested deep', `${'<blockquote>\n'.repeat(600)}<p>end</p>${'</blockquote>\n'.repeat(600)}`, 'blockquote'],
    ['a list of many items', `<ul>${repeat(3000, (n) => `<li>word <em>${n}</em></li>`)}</ul>`, 'li'],
  ];
  it.each(blocks)('shows %s a part at a time, whole in the end, the document left as it was', (_name, html, part) => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const doc = sanitised(html);
    const target = document.createElement('article');
    const { first, frames } = runFrames(target, doc);
    expect(first.querySelectorAll(part).length).toBeGreaterThan(0);
    expect(first.querySelectorAll(part).length).toBeLessThan(doc.querySelectorAll(part).length);
    expect(frames).toBeGreaterThan(2);
    expect(target.innerHTML).toBe(html);
    expect(doc.innerHTML).toBe(html);
  }, 30_000);

  // Added to a part at a time, one run of lines is laid out whole again for
  // each part: many times slower than laying it out once.
  it('shows a paragraph of many inline parts in one frame, after what comes before it', () => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const html = `<h1>top</h1><p>${repeat(3000, (n) => `word <em>${n}</em> <a href="#x">x</a> `)}</p><p>after</p>`;
    const target = document.createElement('article');
    const frames: (() => void)[] = [];
    showInSlices(target, sanitised(html), (step) => frames.push(step));
    const shown: number[] = [target.querySelectorAll('em').length];
    while (frames.length) {
      frames.shift()!();
      shown.push(target.querySelectorAll('em').length);
    }
    expect(shown.filter((count) => count > 0 && count < 3000)).toEqual([]);
    expect(target.innerHTML).toBe(html);
  });

  it('shows a long text a part at a time, never cutting a character in two', () => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const text = repeat(20000, (n) => `line ${n} 😀\n`);
    const doc = sanitised('<p></p><template><p>inside</p></template>');
    doc.querySelector('p')!.textContent = text;
    const target = document.createElement('article');
    const { first } = runFrames(target, doc);
    const firstText = first.querySelector('p')?.textContent ?? '';
    expect(firstText.length).toBeGreaterThan(0);
    expect(firstText.length).toBeLessThan(text.length);
    const parts = [...target.querySelector('p')!.childNodes].map((node) => node.textContent ?? '');
    expect(parts.length).toBeGreaterThan(2);
    expect(parts.join('')).toBe(text);
    for (const part of parts) expect(part).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
    expect(target.querySelector('template')?.content.textContent).toBe('inside');
  });
});

describe('showInSlices, long lines', () => {
  afterEach(() => vi.restoreAllMocks());

  it('puts the parts of a long line that does not wrap in boxes of their own, but not where it wraps or has tabs', () => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const line = 'x = 1; '.repeat(20_000);
    const tabbed = 'a\tb '.repeat(10_000);
    const doc = document.implementation.createHTMLDocument('').createElement('div');
    doc.innerHTML = '<pre style="white-space: pre"><code></code></pre><pre style="white-space: pre"></pre><p></p>';
    doc.querySelector('code')!.textContent = `${line}\nend\n`;
    doc.querySelectorAll('pre')[1].textContent = tabbed;
    doc.querySelector('p')!.textContent = line;
    const target = document.createElement('article');
    document.body.append(target);
    const frames: (() => void)[] = [];
    showInSlices(target, doc, (step) => frames.push(step));
    while (frames.length) frames.shift()!();
    const [code, tabs, paragraph] = [target.querySelector('pre')!, target.querySelectorAll('pre')[1], target.querySelector('p')!];
    expect(code.querySelectorAll(`[${LINE_PART_MARK}]`).length).toBeGreaterThan(2);
    expect(code.textContent).toBe(`${line}\nend\n`);
    expect(tabs.querySelector(`[${LINE_PART_MARK}]`)).toBeNull();
    expect(tabs.textContent).toBe(tabbed);
    expect(paragraph.querySelector(`[${LINE_PART_MARK}]`)).toBeNull();
    expect(paragraph.textContent).toBe(line);
    target.remove();
  });

  // Added to in place, a code block's text inside its code element was laid
  // out whole again for each part: a block of 400 KB took as long a frame
  // as all of it at once.
  it('shows a long code block in blocks of whole lines, a line longer than a block going on in the same one', () => {
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 15));
    const long = 'y = 2; '.repeat(5_000);
    const text = `${repeat(3000, (n) => `const a${n} = 1 // 😀\n`)}${long}\n${repeat(3000, (n) => `b${n}\n`)}end`;
    const doc = document.implementation.createHTMLDocument('').createElement('div');
    doc.innerHTML = '<pre style="white-space: pre"><code class="js"></code></pre>';
    doc.querySelector('code')!.textContent = text;
    const target = document.createElement('article');
    document.body.append(target);
    const frames: (() => void)[] = [];
    showInSlices(target, doc, (step) => frames.push(step));
    const pre = target.querySelector('pre')!;
    expect(pre.textContent!.length).toBeGreaterThan(0);
    expect(pre.textContent!.length).toBeLessThan(text.length);
    while (frames.length) frames.shift()!();
    expect(pre.textContent).toBe(text);
    const blocks = [...pre.children];
    expect(blocks.length).toBeGreaterThan(5);
    blocks.forEach((block, n) => {
      expect(block.hasAttribute(LINES_MARK)).toBe(true);
      // Each ends a line, so the next starts one.
      if (n < blocks.length - 1) expect(block.textContent).toMatch(/\n$/);
      expect(block.textContent).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
    });
    // The long line is in one block, in boxes, in code elements cut where they meet.
    const inLong = blocks.find((block) => block.textContent!.includes(long))!;
    expect(inLong.querySelectorAll(`[${LINE_PART_MARK}]`).length).toBeGreaterThan(2);
    const codes = [...pre.querySelectorAll('code')];
    expect(codes.length).toBeGreaterThan(blocks.length);
    codes.forEach((code, n) => {
      expect(code.className).toBe('js');
      expect(code.getAttribute(CUT_MARK)).toBe([n > 0 && 'start', n < codes.length - 1 && 'end'].filter(Boolean).join(' ') || null);
    });
    target.remove();
  });
});

describe('sanitizeDocument anchors and markup', () => {
  async function render(html: string): Promise<Element> {
    return (await sanitizeDocument(html, keepGoing)) ?? document.createElement('div');
  }

  it('gives headings ids from their text, repeats numbered, written ids kept', async () => {
    const root = await render(
      '<h1>Set up <em>now</em></h1>\n<h2>Set up now</h2>\n<h2>Ünïcode &amp; Co.</h2>\n<h2 id="own">Own</h2>\n<h2>!!!</h2>',
    );
    expect([...root.querySelectorAll('h1, h2')].map((h) => h.id)).toEqual([
      'user-content-set-up-now',
      'user-content-set-up-now-1',
      'user-content-ünïcode--co',
      'user-content-own',
      '',
    ]);
  });

  it("prefixes the document's own ids and names, so none clashes with the app or the page's globals", async () => {
    const root = await render('<a name="location">x</a>\n\n<p id="branch-title">y</p>');
    expect(root.querySelector('a')?.getAttribute('name')).toBe('user-content-location');
    expect(root.querySelector('p[id]')?.id).toBe('user-content-branch-title');
  });

  // Nothing in a document may draw a field or a button inside the app (a fake
  // sign-in box); the text around them stays.
  const controls: [string, string, string][] = [
    ['a form', '<form action="/login"><p>Account</p></form>', 'form'],
    ['a text field', '<p>User <input name="user" placeholder="name"></p>', 'input'],
    ['a password field inside a form', '<form><input type="password" value="x"></form>', 'input, form'],
    ['a button', '<p><button type="submit">Sign in</button></p>', 'button'],
    ['a select and its options', '<select><option>Admin</option><option selected>User</option></select>', 'select, option'],
    ['an option alone', '<datalist id="d"><option value="a">A</option></datalist>', 'option'],
    ['a text area', '<textarea rows="3">Paste your token</textarea>', 'textarea'],
    ['a checkbox', '<ul><li><input type="checkbox" checked disabled> done</li></ul>', 'input'],
    ['an editable box', '<div contenteditable="true">Type here</div>', '[contenteditable]'],
  ];
  it.each(controls)('drops %s', async (_name, html, selector) => {
    const root = await render(html);
    expect(root.querySelector(selector)).toBeNull();
    expect(root.querySelector('input, button, select, textarea, option, form')).toBeNull();
  });

  it('keeps the text of dropped controls and ordinary README markup, drops popovers and our own marks', async () => {
    const root = await render(
      `<div ${RUN_MARK}><p>own</p></div><div ${LINES_MARK}><code ${CUT_MARK}="start end">x</code></div>` +
        `<pre><span ${LINE_PART_MARK}>y</span></pre><form action="/"><button>Sign in</button><textarea>token</textarea></form>\n` +
        '<div popover id="p">x</div><a popovertarget="p">open</a>\n' +
        '<p align="center"><img src="logo.png" width="120"></p>\n<details><summary>More</summary>text</details>\n' +
        '<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>',
    );
    expect(root.textContent).toContain('Sign in');
    expect(root.textContent).toContain('token');
    expect(root.querySelector(`[popover], [popovertarget], [${RUN_MARK}], [${LINES_MARK}], [${CUT_MARK}], [${LINE_PART_MARK}]`)).toBeNull();
    expect(root.querySelector('p[align="center"] img[width="120"]')).not.toBeNull();
    expect(root.querySelector('details summary')?.textContent).toBe('More');
    expect(root.querySelectorAll('table td')).toHaveLength(2);
  });
});
