import { docsApp, installHost, workStore } from './desktop-host';
import { Project } from '../src/app/workspaces/workspace.model';
import { expect, test } from './fixtures';

const app = (): Project => docsApp({ readme: true });
const storedList = workStore([app()]);

const repeat = (count: number, piece: (n: number) => string) => Array.from({ length: count }, (_, n) => piece(n)).join('');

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
    parts: 'code',
  },
];

test.describe('a README that is one huge block', () => {
  test.setTimeout(90_000);

  for (const block of blocks) {
    test(`${block.name} is shown whole and in order`, async ({ page, problems }) => {
      await installHost(page, {
        files: { 'workspaces.bin': storedList },
        replies: {
          read_project_doc: { ok: '(the Markdown text)' },
          render_markdown: { ok: block.html },
        },
      });
      await page.goto('/');
      await page.getByRole('button', { name: 'Open docs for app' }).click();
      const body = page.locator('app-doc-panel .doc-body');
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
