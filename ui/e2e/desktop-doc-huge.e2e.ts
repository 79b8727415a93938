import { docsApp, installHost, workStore } from './desktop-host';
import { Project } from '../src/app/workspaces/workspace.model';
import { Locator, Page } from '@playwright/test';
import { expect, test } from './fixtures';

const app = (): Project => docsApp({ readme: true });
const storedList = workStore([app()]);

const repeat = (count: number, piece: (n: number) => string) => Array.from({ length: count }, (_, n) => piece(n)).join('');

/** Opens the README of the app, which the back end renders as `html`; answers the panel's body. */
async function openReadme(page: Page, html: string): Promise<Locator> {
  await installHost(page, {
    files: { 'workspaces.bin': storedList },
    replies: { read_project_doc: { ok: '(the Markdown text)' }, render_markdown: { ok: html } },
  });
  await page.goto('/');
  await page.getByRole('button', { name: 'Open docs for app' }).click();
  return page.locator('app-doc-panel .doc-body');
}

// READMEs that are one huge block, as the back end renders them: each used
// to reach the sanitiser and the page in one piece. Nesting goes far past the
// parser's depth limit, but not to 50,000: Chromium's parser takes a minute
// for that, WebKit's well under a second (the benchmark opens those).
const blocks: { name: string; html: string; parts: string }[] = [
  {
    name: 'a table of 4,000 rows',
    html:
      '<table>\n<thead>\n<tr>\n<th>Name</th>\n<th align="right">Size</th>\n<th>Notes</th>\n</tr>\n</thead>\n<tbody>\n' +
      repeat(4000, (n) => `<tr>\n<td><code>pkg-${n}</code></td>\n<td align="right">${n} kB</td>\n<td>see <a href="https://example.com/${n}">docs</a></td>\n</tr>\n`) +
      '</tbody>\n</table>\n',
    parts: 'tr',
  },
  {
    name: '5,000 nested quotes',
    html: `${'<blockquote>\n'.repeat(5000)}<p>the end</p>\n${'</blockquote>\n'.repeat(5000)}`,
    parts: 'blockquote',
  },
  {
    name: '5,000 nested lists',
    html: `${'<ul>\n<li>\n'.repeat(5000)}the end\n${'</li>\n</ul>\n'.repeat(5000)}`,
    parts: 'li',
  },
  {
    name: 'one paragraph of 400 KB',
    html: `<p>${repeat(16000, (n) => `word <em>${n}</em> <code>x()</code> `)}the end</p>\n`,
    parts: 'em',
  },
  {
    name: 'a code block of 400 KB',
    html: `<pre><code class="language-js">${repeat(10000, (n) => `const a${n} = require('b') // &lt;${n}&gt;\n`)}</code></pre>\n`,
    parts: 'pre',
  },
];

test.describe('a README that is one huge block', () => {
  test.setTimeout(90_000);

  for (const block of blocks) {
    test(`${block.name} is shown whole and in order`, async ({ page, problems }) => {
      const body = await openReadme(page, block.html);
      await expect(body).toBeVisible({ timeout: 60_000 });
      // The browser's own reading of the same markup: its text and its parts.
      const expected = await page.evaluate(
        ([html, parts]) => {
          const parsed = new DOMParser().parseFromString(html, 'text/html').body;
          return { text: parsed.textContent, parts: parsed.querySelectorAll(parts).length };
        },
        [block.html, block.parts],
      );
      await expect
        .poll(() => body.evaluate((element) => element.textContent?.length), { timeout: 60_000 })
        .toBe(expected.text?.length);
      const shown = await body.evaluate(
        (element, parts) => ({ text: element.textContent, parts: element.querySelectorAll(parts).length }),
        block.parts,
      );
      expect(shown.text === expected.text, 'the same text in the same order').toBe(true);
      expect(shown.parts).toBe(expected.parts);
      expect(problems.list).toEqual([]);
    });
  }
});

// What each character (or every `step`th) and picture of a paragraph is and
// where it is drawn, from the paragraph's corner.
function charBoxes(paragraph: Element, step = 1): string[] {
  const base = paragraph.getBoundingClientRect();
  const range = document.createRange();
  const walker = document.createTreeWalker(paragraph, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  const boxes: string[] = [];
  let counted = 0;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!(node instanceof Text)) {
      if (node.nodeName !== 'svg') continue;
      const box = (node as Element).getBoundingClientRect();
      boxes.push(`svg ${box.left - base.left},${box.top - base.top},${box.width}`);
      continue;
    }
    for (let n = (step - (counted % step)) % step; n < node.length; n += step) {
      if (/\s/.test(node.data[n])) continue;
      range.setStart(node, n);
      range.setEnd(node, n + 1);
      const box = range.getBoundingClientRect();
      boxes.push(`${node.data[n]} ${box.left - base.left},${box.top - base.top},${box.width}`);
    }
    counted += node.length;
  }
  return boxes;
}

// Where two lists of character boxes first differ, what or where, by a
// pixel or more (parts add up their heights in steps of their own, a
// fraction of a pixel apart); null when nowhere.
function firstDifference(a: string[], b: string[]): string | null {
  const same = (x: string, y: string | undefined) => {
    const [what, where] = x.split(' ');
    const [other, there] = (y ?? '').split(' ');
    const [p, q] = [where.split(',').map(Number), (there ?? '').split(',').map(Number)];
    return what === other && p.every((v, n) => Math.abs(v - q[n]) < 1);
  };
  const first = a.findIndex((box, n) => !same(box, b[n]));
  return first < 0 && a.length === b.length ? null : `${first}: ${a[first]} against ${b[first]}`;
}

test.describe('a long paragraph', () => {
  test.setTimeout(90_000);

  const picture = (width: number) => `<svg style="display: inline" width="${width}" height="14"></svg>`;
  // Lines that break inside emphasis, code and links, whose edges show,
  // and lines that start with pictures; justified, its first line indented.
  const inner = repeat(
    5000,
    (n) =>
      `word <em>${n} more <strong>deep ${n}</strong> text</em> and <code>x(${n}) y z</code> ` +
      `<a href="https://example.com/${n}">link ${n} text</a> ${picture(30)}${picture(n % 40)} `,
  );

  test('goes on screen in parts whose lines are those of the paragraph laid out whole, also after a change of width', async ({
    page,
    problems,
  }) => {
    const body = await openReadme(page, `<p align="justify" style="text-indent: 40px">${inner}the end</p>\n`);
    await expect(body.getByText('the end')).toBeAttached({ timeout: 60_000 });
    const compare = () =>
      body.evaluate(
        (element, [html, boxesOf, differOf]) => {
          const shown = element.querySelector('p')!;
          const whole = shown.cloneNode(false) as Element;
          whole.innerHTML = html;
          shown.after(whole);
          const boxes = new Function(`return ${boxesOf}`)() as (paragraph: Element) => string[];
          const differ = new Function(`return ${differOf}`)() as typeof firstDifference;
          const [a, b] = [boxes(shown), boxes(whole)];
          whole.remove();
          return {
            parts: shown.querySelectorAll('[doc-lines]').length,
            cut: shown.querySelectorAll('[doc-cut]').length,
            chars: a.length,
            differ: differ(a, b),
          };
        },
        [`${inner}the end`, charBoxes.toString(), firstDifference.toString()] as const,
      );
    const parted = await compare();
    expect(parted.parts).toBeGreaterThan(10);
    expect(parted.cut).toBeGreaterThan(0);
    expect(parted.differ).toBeNull();
    // At another width the parts' lines would not be the paragraph's.
    await page.setViewportSize({ width: 1024, height: 640 });
    await expect.poll(() => body.evaluate((element) => element.querySelectorAll('[doc-lines]').length)).toBe(0);
    expect((await compare()).differ).toBeNull();
    expect(problems.list).toEqual([]);
  });
});

test('a long line of a code block goes on screen in parts, each drawn where the whole line draws it', async ({
  page,
  problems,
}) => {
  test.setTimeout(90_000);
  const code = `${'x = 1; '.repeat(60_000)}\nthe end\n`;
  const body = await openReadme(page, `<pre><code>${code}</code></pre>\n`);
  await expect(body.getByText('the end')).toBeAttached({ timeout: 60_000 });
  const shown = await body.evaluate(
    (element, [text, boxesOf, differOf]) => {
      const pre = element.querySelector('pre')!;
      const whole = pre.cloneNode(false) as Element;
      whole.append(document.createElement('code'));
      whole.firstChild!.textContent = text;
      pre.after(whole);
      const boxes = new Function(`return ${boxesOf}`)() as (paragraph: Element, step: number) => string[];
      const differ = new Function(`return ${differOf}`)() as typeof firstDifference;
      const [a, b] = [boxes(pre, 997), boxes(whole, 997)];
      whole.remove();
      return {
        parts: pre.querySelectorAll('[doc-line-part]').length,
        text: pre.textContent === text,
        differ: differ(a, b),
        // The line scrolls inside its block, not the document sideways.
        ownScroll: pre.scrollWidth > pre.clientWidth && element.scrollWidth === element.clientWidth,
      };
    },
    [code, charBoxes.toString(), firstDifference.toString()] as const,
  );
  expect(shown.parts).toBeGreaterThan(2);
  expect(shown.ownScroll).toBe(true);
  expect(shown.text).toBe(true);
  expect(shown.differ).toBeNull();
  expect(problems.list).toEqual([]);
});

test('a long code block goes on screen in blocks of whole lines, each character where the whole block draws it and copied as it', async ({
  page,
  problems,
}) => {
  test.setTimeout(90_000);
  // Highlighted spans across line ends, tabs, a line longer than a block, wide characters.
  const code =
    repeat(4000, (n) => `<span class="k">const</span> a${n}\t= <span class="s">'x\n${n} 😀'</span>;\n`) +
    `${'z = 3; '.repeat(3000)}\n${repeat(2000, (n) => `\tb(${n})\n`)}the end\n`;
  const body = await openReadme(page, `<pre><code class="language-js">${code}</code></pre>\n`);
  await expect(body.getByText('the end')).toBeAttached({ timeout: 60_000 });
  const shown = await body.evaluate(
    (element, [html, boxesOf, differOf]) => {
      const pre = element.querySelector('pre')!;
      const whole = pre.cloneNode(false) as Element;
      whole.innerHTML = `<code class="language-js">${html}</code>`;
      pre.after(whole);
      const boxes = new Function(`return ${boxesOf}`)() as (paragraph: Element, step: number) => string[];
      const [a, b] = [boxes(pre, 37), boxes(whole, 37)];
      const copied = (root: Element) => {
        getSelection()!.selectAllChildren(root);
        return getSelection()!.toString();
      };
      const [c, d] = [copied(pre), copied(whole)];
      whole.remove();
      const differ = new Function(`return ${differOf}`)() as typeof firstDifference;
      return {
        blocks: pre.querySelectorAll('[doc-lines]').length,
        chars: a.length,
        differ: differ(a, b),
        copied: c === d ? null : `${c.length} against ${d.length}`,
      };
    },
    [code, charBoxes.toString(), firstDifference.toString()] as const,
  );
  expect(shown.blocks).toBeGreaterThan(10);
  expect(shown.chars).toBeGreaterThan(2000);
  expect(shown.differ).toBeNull();
  expect(shown.copied).toBeNull();
  expect(problems.list).toEqual([]);
});

test("a long unordered list's items stand where the list alone puts them, their bullets as they are", async ({
  page,
  problems,
}) => {
  const items = repeat(3000, (n) => (n % 50 ? `<li>item ${n}</li>` : `<li>item ${n}<ul><li>inner ${n}</li></ul></li>`));
  const body = await openReadme(page, `<ul>${items}</ul>\n<p>the end</p>\n`);
  await expect(body.getByText('the end')).toBeAttached({ timeout: 60_000 });
  const shown = await body.evaluate((element, html) => {
    const list = element.querySelector('ul')!;
    const whole = document.createElement('ul');
    whole.innerHTML = html;
    list.after(whole);
    const boxes = (root: Element) =>
      [...root.querySelectorAll('li')].map((item) => {
        const box = item.getBoundingClientRect();
        const base = root.getBoundingClientRect();
        return `${box.left - base.left},${box.top - base.top},${box.width},${getComputedStyle(item).listStyleType}`;
      });
    const [a, b] = [boxes(list), boxes(whole)];
    whole.remove();
    const first = a.findIndex((box, n) => box !== b[n]);
    return {
      boxed: list.children.length < 3000,
      differ: first < 0 && a.length === b.length ? null : `${first}: ${a[first]} against ${b[first]}`,
    };
  }, items);
  expect(shown.boxed).toBe(true);
  expect(shown.differ).toBeNull();
  expect(problems.list).toEqual([]);
});
