// Long text stays in its box, documents scroll by keyboard, and every control
// that takes the focus shows it, at the window's default size and at a small
// laptop's, in both themes.
import { Locator, Page } from '@playwright/test';
import {
  docsApp,
  hostCalls,
  installHost,
  projectDocs,
  renderedMarkdown,
  workStore,
} from './desktop-host';
import { busyHost } from './layout-data';
import { Project } from '../src/app/workspaces/workspace.model';
import { project } from '../src/testing/projects';
import { expect, test } from './fixtures';

const sizes = [
  { width: 1366, height: 768 },
  { width: 1024, height: 640 },
];
const themes = ['dark', 'light'] as const;

const longUrl = `https://example.com/${'very-long-path-segment/'.repeat(12)}index.html?query=${'x'.repeat(80)}`;
const longWord = 'Pneumonoultramicroscopicsilicovolcanoconiosis'.repeat(6);
const longLine = `const line = "${'y'.repeat(3000)}";`;
const readme = [
  `# ${longWord}`,
  `See ${longUrl} for the docs, or [the guide](${longUrl}).`,
  `Run \`${'npx --yes @acme/tool-with-a-very-long-name@latest --config=./config/'.repeat(4)}\` once.`,
  `- a path: /home/dev/${'nested-folder/'.repeat(30)}file.txt`,
  `> ${longWord}`,
  [
    `| ${Array.from({ length: 14 }, (_, n) => `column ${n} header`).join(' | ')} |`,
    `|${'---|'.repeat(14)}`,
    `| ${Array.from({ length: 14 }, (_, n) => `cellnumber${n}withnospaces`).join(' | ')} |`,
  ].join('\n'),
  ['```js', longLine, 'short();', '```'].join('\n'),
  ...Array.from({ length: 80 }, (_, n) => `Paragraph ${n} of the README.`),
].join('\n\n');

const longName =
  'Quarterly release train for the payments, identity and platform teams of the EU region';

function readmeHost(readmeText: string, renderReply?: { ok: unknown } | { err: string }) {
  const app = docsApp({ readme: true, changelog: true });
  const neighbour: Project = project({
    id: 'billing',
    path: '/srv/work/billing',
    git_branch: 'main',
  });
  return {
    files: { 'workspaces.bin': workStore([app, neighbour]) },
    replies: {
      read_project_git: { err: 'no repository' },
      read_project_doc: [...projectDocs(readmeText, '# Changes')],
      render_markdown: renderReply ?? renderedMarkdown(readmeText, '# Changes'),
      'plugin:opener|open_url': { ok: null },
    },
  };
}

async function openReadme(
  page: Page,
  readmeText: string,
  renderReply?: { ok: unknown } | { err: string },
) {
  await installHost(page, readmeHost(readmeText, renderReply));
  await page.goto('/');
  await page.getByRole('button', { name: 'Open docs for app' }).click();
  return page.locator('app-doc-panel');
}

/** The document is on screen to its end: the progressive showing is over. */
async function shownWhole(body: Locator): Promise<void> {
  await expect(body.getByText('Paragraph 79 of the README.')).toBeVisible();
}

for (const size of sizes) {
  test.describe(`${size.width}x${size.height}`, () => {
    test.use({ viewport: size });

    test('long words, addresses and inline code wrap; a wide table and code block scroll in their own box', async ({
      page,
      problems,
    }) => {
      const panel = await openReadme(page, readme);
      const body = panel.locator('.doc-body');
      await shownWhole(body);
      const widths = await body.evaluate((el) => ({
        scroll: el.scrollWidth,
        client: el.clientWidth,
      }));
      expect(widths.scroll, 'the document does not scroll sideways').toBe(widths.client);
      const inside = await body.evaluate((el) => {
        const box = el.getBoundingClientRect();
        return [...el.querySelectorAll('h1, p, li, blockquote, code, a, table, pre')]
          .filter((child) => {
            // A wide table or code block scrolls what it holds.
            if (child.parentElement?.closest('table, pre')) return false;
            const r = child.getBoundingClientRect();
            return r.width > 0 && (r.left < box.left - 0.5 || r.right > box.right + 0.5);
          })
          .map((child) => child.outerHTML.slice(0, 60));
      });
      expect(inside, 'every block and phrase inside the body').toEqual([]);
      for (const selector of ['table', 'pre']) {
        const own = await body
          .locator(selector)
          .first()
          .evaluate((el) => ({
            scrolls: el.scrollWidth > el.clientWidth,
            overflow: getComputedStyle(el).overflowX,
          }));
        expect(own, `${selector} scrolls in its own box`).toEqual({
          scrolls: true,
          overflow: 'auto',
        });
      }
      // The code block's lines do not wrap: two lines, two lines high.
      const lines = await body
        .locator('pre code')
        .evaluate(
          (el) => el.getBoundingClientRect().height / parseFloat(getComputedStyle(el).lineHeight),
        );
      expect(Math.round(lines)).toBe(2);
      expect(problems.list).toEqual([]);
    });

    test('the document body is reached with Tab from its tabs and scrolls with the keys', async ({
      page,
    }) => {
      const panel = await openReadme(page, readme);
      const body = panel.locator('.doc-body');
      await shownWhole(body);
      await panel.getByRole('tab', { name: 'Changelog' }).focus();
      // The tabs, the close button, then the body.
      let steps = 0;
      while (!(await body.evaluate((el) => el === document.activeElement)) && steps < 4) {
        await page.keyboard.press('Tab');
        steps++;
      }
      await expect(body).toBeFocused();
      const top = () => body.evaluate((el) => el.scrollTop);
      const max = await body.evaluate((el) => el.scrollHeight - el.clientHeight);
      expect(max).toBeGreaterThan(200);
      const keys: [string, (before: number, after: number) => boolean][] = [
        ['ArrowDown', (b, a) => a > b],
        ['PageDown', (b, a) => a > b + 100],
        ['Space', (b, a) => a > b + 100],
        ['ArrowUp', (b, a) => a < b],
        ['End', (_, a) => Math.abs(a - max) <= 1],
        ['PageUp', (b, a) => a < b - 100],
        ['Shift+Space', (b, a) => a < b - 100],
        ['Home', (_, a) => a === 0],
      ];
      for (const [key, moved] of keys) {
        const before = await top();
        await page.keyboard.press(key);
        await expect.poll(async () => moved(before, await top()), { message: key }).toBe(true);
      }
      await expect(body).toBeFocused();
    });
  });
}

test('a document opened and closed by keyboard takes the focus and gives it back to its row', async ({ page }) => {
  await installHost(page, readmeHost(readme));
  await page.goto('/');
  const opener = page.getByRole('button', { name: 'Open docs for app' });
  await opener.focus();
  await page.keyboard.press('Enter');
  const panel = page.locator('app-doc-panel');
  await expect(panel.getByRole('tab', { name: 'README' })).toBeFocused();
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await expect(panel.getByRole('button', { name: 'Close document' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(panel).toHaveCount(0);
  await expect(opener).toBeFocused();
});

test.describe('a document whose formatting failed', () => {
  const failures: { name: string; reply: { ok: unknown } | { err: string } }[] = [
    {
      name: 'renderer missing',
      reply: { err: 'Cannot start the Markdown renderer: No such file or directory' },
    },
    { name: 'renderer crashed', reply: { err: 'The Markdown renderer failed with status 139' } },
    { name: 'bad output', reply: { err: 'The Markdown renderer gave text that is not UTF-8' } },
    { name: 'no text', reply: { ok: 42 } },
  ];
  for (const failure of failures) {
    test(`is shown as plain text: ${failure.name}`, async ({ page }) => {
      const panel = await openReadme(page, '# Title\n\nSome *text* <b>bold</b>.', failure.reply);
      await expect(panel.getByRole('note')).toHaveText(
        'Formatting this document failed: it is shown as plain text.',
      );
      await expect(panel.locator('.doc-body pre')).toHaveText(
        '# Title\n\nSome *text* <b>bold</b>.',
      );
      await expect(panel.getByRole('alert')).toHaveCount(0);
      expect(await hostCalls(page, 'render_markdown')).toHaveLength(1);
    });
  }

  test('a failed read still says so', async ({ page }) => {
    await installHost(page, {
      files: { 'workspaces.bin': workStore([docsApp({ readme: true })]) },
      replies: {
        read_project_git: { err: 'no repository' },
        read_project_doc: { err: 'Permission denied' },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Open docs for app' }).click();
    await expect(page.locator('app-doc-panel').getByRole('alert')).toHaveText(
      'Could not read the document',
    );
    expect(await hostCalls(page, 'render_markdown')).toHaveLength(0);
  });
});

for (const size of sizes) {
  test(`a long workspace name at ${size.width}x${size.height}: the mark keeps its size, the name ends in an ellipsis`, async ({
    page,
  }) => {
    await page.setViewportSize(size);
    const store = workStore([docsApp({ readme: true })]);
    store.workspaces_list[0].name = longName;
    await installHost(page, {
      files: { 'workspaces.bin': store },
      replies: { read_project_git: { err: 'no repository' } },
    });
    await page.goto('/');
    const card = page.locator('.workspace-card').first();
    const mark = card.locator('.mark-box');
    expect(
      await mark.evaluate((el) => [
        el.getBoundingClientRect().width,
        el.getBoundingClientRect().height,
      ]),
    ).toEqual([22, 22]);
    const name = card.locator('.workspace-name');
    await expect(name).toHaveAttribute('title', longName);
    expect(await name.evaluate((el) => getComputedStyle(el).textOverflow)).toBe('ellipsis');
    expect(await name.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
    const edit = card.getByRole('button', { name: `Edit ${longName}` });
    const inView = await edit.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const list = el.closest('.workspace-cards')!.getBoundingClientRect();
      return (
        r.width > 0 &&
        r.left >= list.left - 0.5 &&
        r.right <= list.right + 0.5 &&
        r.right <= innerWidth
      );
    });
    expect(inView, 'the Edit button is in view').toBe(true);
    // The section's title and the table's name carry the whole text too.
    await expect(page.locator('.section-title')).toHaveAttribute(
      'title',
      new RegExp(`^${longName}\n`),
    );
  });
}

/**
 * The controls in `scope` that take the focus but show no ring of the theme's
 * accent then: the outline and shadow of the control and of the two boxes
 * around it are looked at, focused and not.
 */
function unmarkedFocus(page: Page, scope: string): Promise<string[]> {
  return page.evaluate((scopeSelector) => {
    const root = document.querySelector(scopeSelector);
    if (!root) return [`nothing matches ${scopeSelector}`];
    const focusable =
      'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), summary, [tabindex]:not([tabindex="-1"])';
    const look = (el: Element) =>
      [el, el.parentElement, el.parentElement?.parentElement]
        .filter((e): e is HTMLElement => e instanceof HTMLElement)
        .map((e) => {
          const style = getComputedStyle(e);
          return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} | ${style.boxShadow}`;
        })
        .join('; ');
    const probe = document.createElement('i');
    probe.style.color = 'var(--primary)';
    document.body.append(probe);
    const accent = getComputedStyle(probe).color;
    probe.remove();
    const problems: string[] = [];
    for (const el of root.querySelectorAll<HTMLElement>(focusable)) {
      // The terminal's input is an invisible field; its cursor shows the focus.
      if (el.getClientRects().length === 0 || el.closest('.xterm, [inert]')) continue;
      const name = `${el.tagName.toLowerCase()} "${(el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 30)}"`;
      el.blur();
      const off = look(el);
      el.focus({ focusVisible: true } as FocusOptions);
      if (document.activeElement !== el) {
        problems.push(`${name} takes no focus`);
        continue;
      }
      const on = look(el);
      const ring = getComputedStyle(el);
      if (ring.outlineStyle !== 'none') {
        // A card half past the end of its row is scrolled into view first.
        el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        // The whole ring is drawn: no box around it clips any of it.
        const grow = parseFloat(ring.outlineOffset) + parseFloat(ring.outlineWidth);
        const r = el.getBoundingClientRect();
        // A fixed box (a dialog's backdrop) escapes the boxes around it.
        let fixed = ring.position === 'fixed';
        for (let box = el.parentElement; box && box !== document.body; box = box.parentElement) {
          const style = getComputedStyle(box);
          const holdsFixed =
            style.transform !== 'none' || /paint|layout|strict|content/.test(style.contain);
          if (fixed && !holdsFixed) {
            fixed = style.position === 'fixed' || fixed;
            continue;
          }
          fixed = style.position === 'fixed';
          if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
          const b = box.getBoundingClientRect();
          const left = b.left + box.clientLeft;
          const top = b.top + box.clientTop;
          if (
            r.left - grow < left - 0.5 ||
            r.top - grow < top - 0.5 ||
            r.right + grow > left + box.clientWidth + 0.5 ||
            r.bottom + grow > top + box.clientHeight + 0.5
          ) {
            problems.push(
              `${name}'s ring is cut by <${box.tagName.toLowerCase()} class="${box.className}">`,
            );
            break;
          }
        }
      }
      el.blur();
      if (on === off || !on.includes(accent)) problems.push(`${name} shows no ring`);
    }
    return problems;
  }, scope);
}

for (const theme of themes) {
  test(`every control shows its focus, enabled buttons look enabled: ${theme}`, async ({
    page,
  }) => {
    test.setTimeout(60_000);
    await page.addInitScript((value) => localStorage.setItem('quelto-theme', value), theme);
    await installHost(page, busyHost());
    await page.goto('/');
    await expect(page.locator('.project-table tbody tr')).toHaveCount(10);
    await page.keyboard.press('Tab');
    expect(await unmarkedFocus(page, 'app-shell'), 'dashboard').toEqual([]);
    await page.getByRole('button', { name: 'Start customer-identity-service' }).click();
    await expect(page.locator('app-terminal-list [role=tab]').first()).toBeVisible();
    await page.getByRole('button', { name: 'Open docs for storefront' }).click();
    await expect(page.locator('app-doc-panel .doc-body')).toBeVisible();
    expect(await unmarkedFocus(page, 'app-shell'), 'document and terminals').toEqual([]);

    const dialogs: [string, () => Promise<unknown>][] = [
      ['Settings', () => page.getByRole('button', { name: 'Settings' }).click()],
      ['Ports', () => page.getByRole('button', { name: 'Ports' }).click()],
      ['Command palette', () => page.keyboard.press('Control+k')],
      ['Add project', () => page.getByRole('button', { name: 'Add project' }).click()],
      [
        'Start commands',
        () => page.getByRole('button', { name: 'Edit command for admin-console' }).click(),
      ],
      ['Remove project', () => page.getByRole('button', { name: 'Remove storefront' }).click()],
      ['Switch branch', () => page.getByRole('button', { name: 'Switch branch' }).click()],
      [
        'Environment',
        () =>
          page.getByRole('button', { name: 'Environment for customer-identity-service' }).click(),
      ],
      ['Edit workspace', () => page.getByRole('button', { name: /^Edit Acme platform/ }).click()],
    ];
    await page.getByRole('button', { name: 'Close document' }).click();
    for (const [name, open] of dialogs) {
      await open();
      const dialog = page.getByRole('dialog', { name });
      await expect(dialog).toBeVisible();
      await dialog.evaluate((el) => el.setAttribute('data-focus-audit', ''));
      expect(await unmarkedFocus(page, '[data-focus-audit]'), name).toEqual([]);
      // Some dialogs close on an Escape pressed inside them only.
      await dialog.locator('button, input').first().focus();
      await page.keyboard.press('Escape');
      await expect(dialog).toHaveCount(0);
    }

    // An empty workspace: its Add project button is drawn as enabled, Switch branch as disabled.
    await page.getByRole('button', { name: 'New workspace' }).click();
    await page.getByRole('dialog', { name: 'New workspace' }).getByLabel('Name').fill('Empty');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    const empty = page.locator('.empty-state');
    const add = empty.getByRole('button', { name: 'Add project' });
    const looks = (locator: Locator) =>
      locator.evaluate((el) => ({
        color: getComputedStyle(el).color,
        opacity: getComputedStyle(el).opacity,
      }));
    const text = await page
      .locator('.section-title h2')
      .evaluate((el) => getComputedStyle(el).color);
    expect(await looks(add)).toEqual({ color: text, opacity: '1' });
    expect((await looks(page.getByRole('button', { name: 'Switch branch' }))).opacity).toBe('0.5');
  });
}

/**
 * Text in `scope` that runs out of a box that clips it without an ellipsis
 * and a title that holds it whole. Boxes that scroll are left to the layout
 * test, which checks that no dialog scrolls sideways.
 */
function cutText(page: Page, scope: string): Promise<string[]> {
  return page.evaluate((scopeSelector) => {
    const root = document.querySelector(scopeSelector);
    if (!root) return [`nothing matches ${scopeSelector}`];
    const problems: string[] = [];
    const texts = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    while (texts.nextNode()) {
      const text = texts.currentNode as Text;
      const words = text.data.trim();
      const el = text.parentElement;
      if (!words || !el || el.closest('.xterm, [inert], .doc-body, option, .visually-hidden'))
        continue;
      const range = document.createRange();
      range.selectNodeContents(text);
      const r = range.getBoundingClientRect();
      if (r.width === 0) continue;
      for (
        let box: HTMLElement | null = el;
        box && box !== document.body;
        box = box.parentElement
      ) {
        const style = getComputedStyle(box);
        if (style.overflowX === 'visible') continue;
        if (/auto|scroll/.test(style.overflowX)) {
          // Inside a dialog nothing scrolls sideways but a table or code.
          if (
            box.closest('[role=dialog]') &&
            box.scrollWidth > box.clientWidth + 1 &&
            !box.matches('table, pre, .table-scroll')
          )
            problems.push(
              `"${words.slice(0, 40)}" makes <${box.tagName.toLowerCase()} class="${box.className}"> scroll sideways`,
            );
          break;
        }
        const b = box.getBoundingClientRect();
        if (r.left >= b.left - 1 && r.right <= b.right + 1) break;
        const title = el.closest('[title]')?.getAttribute('title') ?? '';
        if (style.textOverflow !== 'ellipsis' || !title.includes(words)) {
          problems.push(
            `"${words.slice(0, 40)}" is cut by <${box.tagName.toLowerCase()} class="${box.className}">`,
          );
        }
        break;
      }
    }
    return problems;
  }, scope);
}

const unbroken = (stem: string, length: number) => `${stem}${'x'.repeat(length)}`;

/** The busy list, with every user text far too long for its box and no blank in it. */
function extremeHost() {
  // A copy: the busy list's parts are shared with the layout test.
  const host = structuredClone(busyHost());
  const replies = host.replies!;
  const list = (
    host.files!['workspaces.bin'] as { workspaces_list: { name: string; projects: Project[] }[] }
  ).workspaces_list;
  list[0].name = unbroken('Acme_', 120);
  list[0].projects = list[0].projects.map((p) => ({
    ...p,
    name: unbroken(`${p.name}_`, 90),
    path: `${p.path}/${unbroken('deep_', 200)}`,
    default_command: `${p.default_command} --${unbroken('option_', 200)}`,
    git_branch: unbroken('feature/', 150),
    runners: p.runners?.map((r) => ({ ...r, command: `${r.command} --${unbroken('flag_', 200)}` })),
  }));
  const env = (
    replies['list_project_env'] as { ok: { variables: { key: string; value: string }[] }[] }
  ).ok;
  env[0].variables.push({ key: unbroken('KEY_', 150), value: unbroken('value_', 300) });
  const ports = (replies['list_ports'] as { ok: { command: string; project_name: string }[] }).ok;
  for (const lease of ports) lease.command = `${lease.command} --${unbroken('port_', 200)}`;
  const info = (replies['system_info'] as { ok: { home: string } }).ok;
  info.home = `/home/${unbroken('user_', 150)}`;
  const scan = (replies['scan_folder'] as { ok: { skipped: { name: string; reason: string }[] } })
    .ok;
  scan.skipped.push({ name: unbroken('folder_', 150), reason: unbroken('Reason_', 200) });
  return host;
}

for (const size of sizes) {
  test(`long names, paths, commands, branches, keys and reasons stay in their boxes at ${size.width}x${size.height}`, async ({
    page,
  }) => {
    test.setTimeout(90_000);
    await page.setViewportSize(size);
    await installHost(page, extremeHost());
    await page.goto('/');
    await expect(page.locator('.project-table tbody tr')).toHaveCount(10);
    const check = async (scope: string, name: string) =>
      expect.soft(await cutText(page, scope), name).toEqual([]);
    await page.getByRole('button', { name: /^Start customer-identity-service/ }).click();
    await expect(page.locator('app-terminal-list [role=tab]').first()).toBeVisible();
    await check('app-shell', 'dashboard');
    await page.getByRole('button', { name: /^Open docs for storefront/ }).click();
    await expect(page.locator('app-doc-panel .doc-bar')).toBeVisible();
    await check('app-doc-panel', 'document bar');
    await page.getByRole('button', { name: 'Close document' }).click();

    const dialogs: [string, () => Promise<unknown>][] = [
      ['Ports', () => page.getByRole('button', { name: 'Ports' }).click()],
      ['Settings', () => page.getByRole('button', { name: 'Settings' }).click()],
      ['Command palette', () => page.keyboard.press('Control+k')],
      [
        'Start commands',
        () => page.getByRole('button', { name: /^Edit command for admin-console/ }).click(),
      ],
      ['Remove project', () => page.getByRole('button', { name: /^Remove storefront/ }).click()],
      [
        'Environment',
        () =>
          page.getByRole('button', { name: /^Environment for customer-identity-service/ }).click(),
      ],
      ['Edit workspace', () => page.getByRole('button', { name: /^Edit Acme_/ }).click()],
    ];
    for (const [name, open] of dialogs) {
      await open();
      const dialog = page.getByRole('dialog', { name });
      await expect(dialog).toBeVisible();
      await dialog.evaluate((el) => el.setAttribute('data-text-audit', ''));
      if (name === 'Settings') await dialog.locator('summary').click();
      await check('[data-text-audit]', name);
      if (name === 'Edit workspace') {
        await dialog.getByRole('button', { name: 'Delete' }).click();
        await check('[data-text-audit]', 'delete confirmation');
        await dialog.getByRole('button', { name: 'Keep it' }).click();
      }
      await dialog.locator('button, input').first().focus();
      await page.keyboard.press('Escape');
      await expect(dialog).toHaveCount(0);
    }

    await page.getByRole('button', { name: 'Switch branch' }).click();
    const branch = page.getByRole('dialog', { name: 'Switch branch' });
    await expect(branch.getByText('Reading branches…')).toHaveCount(0);
    await branch.getByRole('button', { name: 'All', exact: true }).click();
    await branch.getByLabel('Branch').fill(unbroken('feature/', 150));
    await branch.getByRole('button', { name: 'Preview' }).click();
    await expect(branch.locator('.branch-plan-row').first()).toBeVisible();
    await check('app-branch-switch-dialog', 'Switch branch');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Import folder' }).click();
    const summary = page.getByRole('dialog', { name: 'imported-projects-from-the-old-laptop' });
    await summary.locator('summary').click();
    await check('app-scan-summary', 'scan summary');
  });
}

test("a project's git marks follow the Environment dialog's writes at once", async ({ page }) => {
  const app = { ...docsApp({}), git_branch: 'main' };
  const clean = { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } };
  const dirty = { ok: { branch: 'main', status: { dirty: true, ahead: 0, behind: 0 } } };
  await installHost(page, {
    files: { 'workspaces.bin': workStore([app]) },
    replies: {
      read_project_git: [clean, dirty],
      list_project_env: { ok: [] },
      save_project_env: {
        ok: {
          path: '.env',
          format: 'dotenv',
          label: '.env',
          variables: [{ key: 'PORT', value: '3000' }],
        },
      },
    },
  });
  await page.goto('/');
  const row = page.locator('.project-table tbody tr').first();
  await expect(row).toBeVisible();
  await expect.poll(async () => (await hostCalls(page, 'read_project_git')).length).toBe(1);
  await expect(row.getByRole('img', { name: 'Uncommitted changes' })).toHaveCount(0);
  await page.getByRole('button', { name: 'Environment for app' }).click();
  const dialog = page.getByRole('dialog', { name: 'Environment' });
  await dialog.getByRole('button', { name: 'Add .env' }).click();
  await dialog.getByRole('textbox', { name: 'New variable name' }).fill('PORT');
  await dialog.getByRole('textbox', { name: 'New variable value' }).fill('3000');
  await dialog.getByRole('button', { name: 'Add', exact: true }).click();
  await expect(dialog.getByText('PORT', { exact: true })).toBeVisible();
  // No window focus comes between: the write itself has the state read again.
  await expect(row.getByRole('img', { name: 'Uncommitted changes' })).toHaveCount(1);
  expect((await hostCalls(page, 'read_project_git')).map((call) => call.args)).toEqual([
    { path: '/srv/work/app' },
    { path: '/srv/work/app' },
  ]);
});
