import { Page } from '@playwright/test';
import { docsApp, hostCalls, installHost, projectDocs, renderedMarkdown, workStore } from './desktop-host';
import { Project } from '../src/app/workspaces/workspace.model';
import { expect, test } from './fixtures';

const app = (): Project => docsApp({ readme: true });
const storedList = workStore([app()]);

// Every link form a README can hold; none may load anything into the app's page.
const links: { name: string; markdown: string; opens: string | null }[] = [
  { name: 'empty', markdown: '[empty]()', opens: null },
  { name: 'relative', markdown: '[relative](docs/guide.md)', opens: null },
  { name: 'rooted', markdown: '[rooted](/)', opens: null },
  { name: 'query', markdown: '[query](?tab=1)', opens: null },
  { name: 'scheme-relative', markdown: '[scheme-relative](//example.com/)', opens: null },
  { name: 'file', markdown: '<a href="file:///etc/passwd">file</a>', opens: null },
  { name: 'new tab', markdown: '<a href="/" target="_blank">new tab</a>', opens: null },
  { name: 'script', markdown: '<a href="javascript:history.back()">script</a>', opens: null },
  { name: 'svg', markdown: '<svg width="60" height="20"><a href="/"><text x="0" y="15">svg</text></a></svg>', opens: null },
  { name: 'web', markdown: '[web](https://example.com/a)', opens: 'https://example.com/a' },
  { name: 'mail', markdown: '[mail](mailto:team@example.com)', opens: 'mailto:team@example.com' },
  { name: 'phone', markdown: '[phone](tel:+15550100)', opens: 'tel:+15550100' },
];

const readme = [
  '# Links',
  ...links.map((link) => link.markdown),
  '<map name="m"><area shape="rect" coords="0,0,50,50" href="/" alt="area"></map>',
  '<form action="/"><button>Sign in</button></form>',
  '[Install](#install)',
  ...Array.from({ length: 60 }, (_, i) => `Line ${i}`),
  '## Install',
  'Run it.',
].join('\n\n');

async function openReadme(page: Page, texts: string[]): Promise<void> {
  await installHost(page, {
    files: { 'workspaces.bin': storedList },
    replies: {
      read_project_git: { err: 'no repository' },
      read_project_doc: projectDocs(...texts),
      render_markdown: renderedMarkdown(...texts),
      'plugin:opener|open_url': { ok: null },
    },
  });
  await page.goto('/');
  await page.getByRole('button', { name: 'Open docs for app' }).click();
  await expect(page.locator('app-doc-panel .doc-body')).toBeVisible();
  // Set once; a reload of the page would lose it.
  await page.evaluate(() => ((window as unknown as { __loaded: number }).__loaded = 1));
}

const stillLoaded = (page: Page) => page.evaluate(() => (window as unknown as { __loaded?: number }).__loaded);

test.describe('a hostile README stays inside its panel', () => {
  test('no link loads anything into the page; web, mail and phone links go to the opener', async ({
    page,
    context,
    problems,
  }) => {
    await openReadme(page, [readme]);
    const body = page.locator('app-doc-panel .doc-body');
    const url = page.url();
    const opened: string[] = [];
    for (const link of links) {
      await body.getByText(link.name, { exact: true }).click();
      if (link.opens) opened.push(link.opens);
      await expect
        .poll(async () => (await hostCalls(page, 'plugin:opener|open_url')).map((c) => c.args['url']), {
          message: link.name,
        })
        .toEqual(opened);
      expect(await stillLoaded(page), link.name).toBe(1);
    }
    await body.getByText('web', { exact: true }).click({ button: 'middle' });
    await body.locator('area').evaluate((area: HTMLElement) => area.click());
    // The form's button is gone, its text stays.
    await expect(body.getByRole('button')).toHaveCount(0);
    await expect(body).toContainText('Sign in');
    await page.waitForTimeout(200);
    expect(await stillLoaded(page)).toBe(1);
    expect(page.url()).toBe(url);
    expect(context.pages()).toHaveLength(1);

    // An anchor scrolls inside the panel to the heading made for it.
    await body.getByRole('link', { name: 'Install' }).click();
    await expect(body.getByRole('heading', { name: 'Install' })).toBeInViewport();
    expect(await body.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
    expect(await stillLoaded(page)).toBe(1);
    expect(problems.list).toEqual([]);
  });

  // Each snippet tries to paint over the app outside the document's box.
  const overlays: [string, string][] = [
    ['a fixed overlay', '<div class="evil" style="position:fixed;inset:0;z-index:99999;background:#f00">Sign in to continue</div>'],
    ['a fixed overlay that lets clicks through', '<div class="evil" style="position:fixed;inset:0;z-index:99999;background:#f00;pointer-events:none">x</div>'],
    ['an absolute box far outside', '<div class="evil" style="position:absolute;top:-600px;left:-600px;width:4000px;height:4000px;background:#f00"></div>'],
    ['a negative margin', '<div class="evil" style="margin-top:-600px;height:500px;background:#f00"></div>'],
    ['a transform', '<div class="evil" style="transform:translate(-300px,-300px);height:400px;background:#f00"></div>'],
    ['a fixed picture', '<img class="evil" style="position:fixed;top:0;left:0;width:100vw;height:100vh" src="data:image/gif;base64,R0lGODlhAQABAIAAAP8AAP///yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==">'],
    ['an open dialog', '<dialog open class="evil" style="position:fixed;inset:0;width:100vw;height:100vh;background:#f00">x</dialog>'],
    ['a popover', '<div popover="manual" class="evil" style="inset:0;background:#f00">x</div><button popovertarget="p">show</button>'],
  ];

  test('its content cannot cover anything outside the document box; ordinary formatting stays', async ({
    page,
    problems,
  }) => {
    const plain = '# Links\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n<details><summary>More</summary>hidden</details>\n\n<p align="center"><img width="40" src="data:image/gif;base64,R0lGODlhAQABAIAAAP8AAP///yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw=="></p>';
    await openReadme(page, [plain, ...overlays.map(([, html], i) => `# Links\n\n${html}\n\nCase ${i}`)]);
    const panel = page.locator('app-doc-panel');
    await expect(panel.locator('table td')).toHaveCount(2);
    await expect(panel.locator('p[align="center"] img')).toHaveAttribute('width', '40');
    await panel.getByText('More').click();
    await expect(panel.getByText('hidden')).toBeVisible();
    // Hit testing follows painting and its clipping; with the snippet's own
    // pointer-events overridden, any point outside the document box that is
    // painted by the document would be found.
    await page.addStyleTag({ content: '.doc-body .evil { pointer-events: auto !important; }' });
    const coveredOutside = () =>
      page.evaluate(() => {
        const body = document.querySelector('app-doc-panel .doc-body');
        if (!body) return ['no document'];
        const parts = ['app-topbar', 'app-workspace-row', '.section-head', 'app-doc-panel .doc-bar'];
        const hits: string[] = [];
        for (const selector of parts) {
          const part = document.querySelector(selector);
          if (!part) return [`no ${selector}`];
          const box = part.getBoundingClientRect();
          for (let i = 0; i <= 4; i++) {
            for (let j = 0; j <= 2; j++) {
              const x = box.left + 2 + ((box.width - 4) * i) / 4;
              const y = box.top + 2 + ((box.height - 4) * j) / 2;
              if (body.contains(document.elementFromPoint(x, y))) hits.push(`${selector} at ${x},${y}`);
            }
          }
        }
        return hits;
      });
    expect(await coveredOutside()).toEqual([]);

    for (const [i, [name]] of overlays.entries()) {
      await panel.getByRole('tab', { name: 'README' }).click();
      await expect(panel.getByText(`Case ${i}`)).toBeAttached();
      await expect(panel.locator('.doc-body .evil'), name).toBeAttached();
      expect(await coveredOutside(), name).toEqual([]);
      await panel.getByRole('button', { name: 'Close document' }).click({ trial: true });
    }
    await panel.getByRole('button', { name: 'Close document' }).click();
    await expect(page.locator('.project-table')).toBeVisible();
    expect(problems.list).toEqual([]);
  });
});
