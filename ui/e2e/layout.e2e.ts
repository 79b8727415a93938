// Every screen and dialog, with a busy workspace list, at the window's
// default size and at a small laptop's, in both themes: every visible control
// is inside the window and its scroll box and nothing covers it, no dialog
// scrolls sideways. Screenshots of each screen land in test-results/layout/.
import { Locator, Page, TestInfo } from '@playwright/test';
import path from 'node:path';
import { hostCalls, hostEmit, installHost } from './desktop-host';
import { auditLayout } from './layout-audit';
import { ROOT, busyHost } from './layout-data';
import { expect, test } from './fixtures';

const sizes = [
  { width: 1366, height: 768 },
  { width: 1024, height: 640 },
];
const themes = ['dark', 'light'] as const;

type Rect = {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
  height: number;
};

function box(locator: Locator): Promise<Rect> {
  return locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return {
      top: r.top,
      bottom: r.bottom,
      left: r.left,
      right: r.right,
      width: r.width,
      height: r.height,
    };
  });
}

/** Saves the screen as it is, then checks every control in scope. */
async function screen(page: Page, info: TestInfo, name: string, scope = 'body'): Promise<void> {
  const file = path.join(
    __dirname,
    '..',
    'test-results',
    'layout',
    info.title.replace(/\W+/g, '-'),
    `${name}.png`,
  );
  await page.screenshot({ path: file });
  expect.soft(await auditLayout(page, scope), `layout of ${name}`).toEqual([]);
}

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

/** Starts two projects and fills the first one's terminal up to its prompt. */
async function runWithOutput(page: Page): Promise<{ dock: Locator; pane: Locator }> {
  await page.getByRole('button', { name: 'Start customer-identity-service' }).click();
  await page.getByRole('button', { name: 'Start admin-console' }).click();
  const dock = page.locator('app-terminal-list');
  await expect(dock.getByRole('tab', { name: /^admin-console/ }).first()).toBeVisible();
  await dock.getByRole('tab', { name: /^customer-identity-service/ }).click();
  const prompt = 'dev@workstation ~/acme/customer-identity-service (main) $ ';
  const output =
    Array.from({ length: 60 }, (_, i) => `INFO  line ${i} of the service log\r\n`).join('') +
    prompt;
  // The session id is whatever the page asked the host to start.
  const sessionId = (await hostCalls(page, 'start_project'))[0].args['projectId'];
  await hostEmit(page, [['pty-output', { project_id: sessionId, data: output }]]);
  const pane = dock.locator('.dock-pane.active');
  await expect(pane.locator('.xterm-rows')).toContainText(prompt.trim());
  return { dock, pane };
}

/** The terminal's last row (the prompt) lies inside its pane, and nothing around it was scrolled. */
async function lastRowVisible(pane: Locator): Promise<boolean> {
  const screenBox = await box(pane.locator('.xterm-screen'));
  const paneBox = await box(pane);
  const scrolled = await pane.evaluate((el) =>
    [el, ...el.querySelectorAll('*')].some(
      (e) => e.scrollTop > 0 && !e.classList.contains('xterm-viewport'),
    ),
  );
  return screenBox.bottom <= paneBox.bottom + 0.5 && !scrolled;
}

for (const theme of themes) {
  for (const size of sizes) {
    test(`${theme} ${size.width}x${size.height}`, async ({ page, problems }, info) => {
      test.setTimeout(90_000);
      await page.setViewportSize(size);
      await page.addInitScript((value) => localStorage.setItem('quelto-theme', value), theme);
      await installHost(page, busyHost());
      await page.goto('/');
      const table = page.locator('.project-table');
      await expect(table.locator('tbody tr')).toHaveCount(10);
      await page.evaluate(() => document.fonts.ready);

      // The dashboard.
      await screen(page, info, 'dashboard');
      const tools = await page
        .locator('.section-tools > *')
        .evaluateAll((els) =>
          els.map((el) => el.getBoundingClientRect()).map((r) => r.top + r.height / 2),
        );
      expect(
        Math.max(...tools) - Math.min(...tools),
        'section tools on one row',
      ).toBeLessThanOrEqual(1);
      const stack = await box(table.locator('thead th').nth(2));
      expect(stack.width, 'Stack column width').toBeGreaterThanOrEqual(120);
      // The name sits on the same line as the other cells' text.
      const row = table.locator('tbody tr').first();
      const nameMiddle = await box(row.locator('.project-open span'));
      const pathMiddle = await box(row.locator('.project-path'));
      expect(
        Math.abs(nameMiddle.top + nameMiddle.height / 2 - (pathMiddle.top + pathMiddle.height / 2)),
      ).toBeLessThanOrEqual(1);
      await expect(page.locator('.section-title')).toHaveAttribute(
        'title',
        `Acme platform services and shared libraries (EU region)\n${ROOT}`,
      );
      // Long workspace names end in an ellipsis instead of widening the card.
      const longName = page.locator('.workspace-name').first();
      expect(await longName.evaluate((el) => getComputedStyle(el).textOverflow)).toBe('ellipsis');
      expect(await longName.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
      // Only the command label is cut: the "+n" and the pencil stay.
      const commands = row.locator('.project-command');
      for (const r of [0, 1, 3]) {
        const cell = table.locator('tbody tr').nth(r).locator('.project-command');
        const cellBox = await box(cell);
        for (const part of [
          cell.getByRole('button'),
          ...(r === 0 ? [] : [cell.locator('.command-more')]),
        ]) {
          const partBox = await box(part);
          expect(partBox.width).toBeGreaterThan(0);
          expect(partBox.right).toBeLessThanOrEqual(cellBox.right);
        }
      }
      await expect(
        commands.getByRole('button', { name: 'Edit command for customer-identity-service' }),
      ).toBeVisible();

      // Two projects run; their terminals open in the dock.
      const { dock, pane } = await runWithOutput(page);
      const dockBefore = await box(dock);
      await pane.locator('.xterm-screen').click();
      await page.waitForTimeout(100);
      expect((await box(dock)).top, 'focusing the terminal keeps the dock in place').toBeCloseTo(
        dockBefore.top,
        0,
      );
      expect(await lastRowVisible(pane), 'the prompt row is inside the dock').toBe(true);
      await screen(page, info, 'terminal');

      // Scrolled under the sticky header, rows stay behind it.
      const body = page.locator('.section-body');
      await body.evaluate((el) => (el.scrollTop = 40));
      // The cells are what stick, not the row or the head around them.
      const head = {
        ...(await box(table.locator('thead th').first())),
        right: (await box(table.locator('thead th').last())).right,
      };
      const headHits = await page.evaluate(({ top, bottom, left, right }) => {
        const y = (top + bottom) / 2;
        const misses: string[] = [];
        for (let x = left + 4; x < right; x += 12) {
          const hit = document.elementFromPoint(x, y);
          if (!hit?.closest('thead'))
            misses.push(`${Math.round(x)}: ${hit?.outerHTML.slice(0, 60)}`);
        }
        return misses;
      }, head);
      expect(headHits, 'the header covers the rows under it').toEqual([]);
      await screen(page, info, 'table-scrolled');
      await body.evaluate((el) => (el.scrollTop = 0));

      await pane.locator('.xterm-screen').click();
      await page.keyboard.press('Control+f');
      await expect(dock.getByPlaceholder('Find in terminal')).toBeFocused();
      // The find bar takes room from the terminal, which is fitted to what is left.
      await expect
        .poll(() => lastRowVisible(pane), {
          message: 'the prompt row stays in view with the find bar',
        })
        .toBe(true);
      await screen(page, info, 'terminal-find');
      await dock.getByRole('button', { name: 'Close find' }).click();
      await expect
        .poll(() => lastRowVisible(pane), { message: 'the prompt row after the find bar closes' })
        .toBe(true);

      // A document opened after scrolling shows its bar; closing it shows the table again, with
      // the row that opened it in view below the header and holding the focus.
      await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
      await page.getByRole('button', { name: 'Open docs for storefront' }).click();
      const panel = page.locator('app-doc-panel .doc-panel');
      await expect(panel.getByRole('heading', { name: 'Customer identity service' })).toBeVisible();
      const bodyBox = await box(body);
      const panelBox = await box(panel);
      expect(panelBox.top, 'document panel top').toBeGreaterThanOrEqual(bodyBox.top);
      expect(panelBox.bottom, 'document panel bottom').toBeLessThanOrEqual(bodyBox.bottom + 0.5);
      await screen(page, info, 'document');
      await panel.getByRole('button', { name: 'Close document' }).click();
      const opener = page.getByRole('button', { name: 'Open docs for storefront' });
      await expect(opener).toBeFocused();
      const openerBox = await box(opener);
      expect(openerBox.top, 'the row below the header').toBeGreaterThanOrEqual(
        (await box(table.locator('thead th').first())).bottom - 0.5,
      );
      expect(openerBox.bottom, 'the row above the body\'s end').toBeLessThanOrEqual(
        (await box(body)).bottom + 0.5,
      );

      // Add project: the field is named by its label alone.
      await page.getByRole('button', { name: 'Add project' }).click();
      await expect(
        dialog(page, 'Add project').getByRole('textbox', { name: 'Folder', exact: true }),
      ).toBeFocused();
      await screen(page, info, 'add-project', '[role=dialog]');
      await page.keyboard.press('Escape');

      // Start commands of a project with three runners.
      await page.getByRole('button', { name: 'Edit command for admin-console' }).click();
      const commandDialog = dialog(page, 'Start commands');
      await expect(commandDialog.getByRole('textbox')).toHaveCount(3);
      expect(
        (await box(commandDialog.getByRole('textbox').first())).width,
        'command field width',
      ).toBeGreaterThanOrEqual(240);
      await screen(page, info, 'start-commands', '[role=dialog]');
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: 'Remove storefront' }).click();
      await screen(page, info, 'remove', '[role=dialog]');
      await dialog(page, 'Remove project').getByRole('button', { name: 'Cancel' }).click();

      // Branch switch with a plan for every repository: one scroll area, the actions in view.
      await page.getByRole('button', { name: 'Switch branch' }).click();
      const branch = dialog(page, 'Switch branch');
      await expect(branch.locator('.branch-group')).toHaveCount(9);
      await expect(branch.getByText('Reading branches…')).toHaveCount(0);
      await branch.getByRole('button', { name: 'All', exact: true }).click();
      await branch
        .getByLabel('Branch')
        .fill('feature/IAM-4821-passwordless-login-for-enterprise-tenants');
      await branch.getByRole('button', { name: 'Preview' }).click();
      await expect(branch.locator('.branch-plan-row')).toHaveCount(9);
      const switchButton = branch.getByRole('button', { name: /^Switch \d+ project/ });
      const switchBox = await box(switchButton);
      expect(switchBox.bottom, 'Switch is above the fold').toBeLessThanOrEqual(size.height);
      const scrollAreas = await branch.evaluate(
        (el) =>
          [el, ...el.querySelectorAll('*')].filter(
            (e) =>
              e.scrollHeight > e.clientHeight + 1 &&
              /auto|scroll/.test(getComputedStyle(e).overflowY),
          ).length,
      );
      expect(scrollAreas, 'scroll areas in the branch dialog').toBeLessThanOrEqual(1);
      await branch.locator('.branch-plan').scrollIntoViewIfNeeded();
      expect(await branch.evaluate((el) => el.scrollLeft), 'branch dialog scrolled sideways').toBe(0);
      await screen(page, info, 'branch-switch', '[role=dialog]');
      // The Preview button was disabled under the focus; Escape still closes.
      expect(await branch.evaluate((el) => el.contains(document.activeElement))).toBe(true);
      await page.keyboard.press('Escape');
      await expect(branch).toHaveCount(0);

      // Environment files, two of them both labelled "Default".
      await page.getByRole('button', { name: 'Environment for customer-identity-service' }).click();
      const env = dialog(page, 'Environment');
      await expect(env.locator('.env-file')).toHaveCount(4);
      const names = await env
        .getByRole('textbox')
        .evaluateAll((els) => els.map((el) => el.getAttribute('aria-label') ?? ''));
      expect(
        names.filter((n, i) => names.indexOf(n) !== i),
        'field names used twice',
      ).toEqual([]);
      const regions = await env.locator('section.env-file').evaluateAll((els) =>
        els.map((el) => {
          const by = el.getAttribute('aria-labelledby');
          return by
            ? by
                .split(' ')
                .map((id) => document.getElementById(id)?.textContent?.trim())
                .join(' ')
            : el.getAttribute('aria-label');
        }),
      );
      expect(new Set(regions).size, 'file regions are told apart').toBe(regions.length);
      const firstFile = env.locator('.env-file').first();
      const variableRow = firstFile.locator('.env-row').first();
      const newRow = firstFile.locator('.env-row').last();
      const keyLeft = (await box(variableRow.locator('.env-key'))).left;
      const valueBox = await box(variableRow.getByRole('textbox'));
      expect((await box(newRow.getByRole('textbox').first())).left).toBeCloseTo(keyLeft, 0);
      expect((await box(newRow.getByRole('textbox').nth(1))).left).toBeCloseTo(valueBox.left, 0);
      expect((await box(newRow.getByRole('textbox').nth(1))).right).toBeCloseTo(valueBox.right, 0);
      // Each key cell shows its key's last name whole, and the rows of a file
      // read apart as shown: the cut falls where keys are alike.
      const shownKeys = await env.locator('section.env-file').evaluateAll((files) =>
        files.map((file) =>
          [...file.querySelectorAll('.env-key')].map((cell) => {
            const box = cell.getBoundingClientRect();
            const inside = (node: Node, i: number) => {
              const range = document.createRange();
              range.setStart(node, i);
              range.setEnd(node, i + 1);
              const r = range.getBoundingClientRect();
              return r.width > 0 && r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
            };
            const shown = (node: Node | undefined, fromEnd: boolean) => {
              const text = node?.textContent ?? '';
              let n = 0;
              while (n < text.length && inside(node!, fromEnd ? text.length - 1 - n : n)) ++n;
              return fromEnd ? text.slice(text.length - n) : text.slice(0, n);
            };
            const head = cell.querySelector('.env-key-head')?.firstChild ?? undefined;
            const tail = cell.querySelector('.env-key-tail')?.firstChild ?? undefined;
            return { key: cell.getAttribute('title') ?? '', head: shown(head, false), tail: shown(tail, true) };
          }),
        ),
      );
      for (const rows of shownKeys) {
        for (const { key, tail } of rows) {
          expect(key.endsWith(tail), key).toBe(true);
          expect(tail.length, `shown end of ${key}`).toBeGreaterThanOrEqual(key.length - key.search(/[^.\]]*$/));
        }
        const seen = rows.map(({ head, tail }) => `${head}…${tail}`);
        expect(seen.filter((text, i) => seen.indexOf(text) !== i), 'rows shown alike').toEqual([]);
      }
      await env.getByRole('region', { name: /application\.yml/ }).locator('.env-key').last().scrollIntoViewIfNeeded();
      await screen(page, info, 'environment-keys', '[role=dialog]');
      await env.locator('.dialog-scroll').evaluate((el) => el.scrollTo(0, 0));
      await screen(page, info, 'environment', '[role=dialog]');
      await env.getByRole('button', { name: 'Close' }).click();

      // Ports: wider than the other dialogs.
      await page.getByRole('button', { name: 'Ports' }).click();
      const ports = dialog(page, 'Ports');
      await expect(ports.locator('tbody tr')).toHaveCount(4);
      expect((await box(ports)).width, 'ports dialog width').toBeGreaterThan(
        Math.min(600, size.width - 40),
      );
      await screen(page, info, 'ports', '[role=dialog]');
      await ports.getByRole('button', { name: 'Close' }).click();

      await page.getByRole('button', { name: 'Settings' }).click();
      await dialog(page, 'Settings').locator('summary').click();
      await expect(dialog(page, 'Settings').locator('#diagnostics')).toContainText('App: 1.0.0');
      await screen(page, info, 'settings', '[role=dialog]');
      await dialog(page, 'Settings').getByRole('button', { name: 'Close' }).click();

      await page.keyboard.press('Control+k');
      await expect(dialog(page, 'Command palette')).toBeVisible();
      await screen(page, info, 'palette', '[role=dialog]');
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: /^Edit Acme platform/ }).click();
      const editor = dialog(page, 'Edit workspace');
      await screen(page, info, 'workspace-editor', '[role=dialog]');
      await editor.getByRole('button', { name: 'Delete' }).click();
      await screen(page, info, 'workspace-delete', '[role=dialog]');
      await editor
        .getByRole('button', { name: 'Cancel' })
        .or(editor.getByRole('button', { name: 'Keep it' }))
        .first()
        .click();
      await editor.getByRole('button', { name: 'Close' }).click();

      // A new workspace lands at the end of a full row and is scrolled into view.
      await page.getByRole('button', { name: 'New workspace' }).click();
      const create = dialog(page, 'New workspace');
      await create
        .getByLabel('Name')
        .fill('Quarterly release train for the payments and identity teams');
      await create.getByRole('button', { name: 'Create' }).click();
      const activeCard = page.locator('.workspace-card.active');
      const activeCardInView = async () => {
        const card = await box(activeCard);
        const cards = await box(page.locator('.workspace-cards'));
        return card.left >= cards.left - 0.5 && card.right <= cards.right + 0.5;
      };
      await expect(activeCard).toContainText('Quarterly release train');
      await expect.poll(activeCardInView, { message: 'the new active card is in view' }).toBe(true);
      await screen(page, info, 'empty-workspace');

      // Importing a folder shows what the scan found.
      await page.getByRole('button', { name: 'Import folder' }).click();
      const summary = dialog(page, 'imported-projects-from-the-old-laptop');
      await expect(summary.locator('.scan-list li')).toHaveCount(10);
      await summary.locator('summary').click();
      await screen(page, info, 'scan-summary', '[role=dialog]');
      await summary.getByRole('button', { name: 'Done' }).click();
      await expect(activeCard).toContainText('imported-projects-from-the-old-laptop');
      await expect
        .poll(activeCardInView, { message: 'the imported workspace card is in view' })
        .toBe(true);
      expect(await hostCalls(page, 'scan_folder')).toHaveLength(1);

      // With no workspace at all: the welcome screen.
      await installHost(page, {
        files: {},
        replies: { read_project_git: { err: 'no repository' } },
      });
      await page.reload();
      await expect(page.getByRole('heading', { name: 'Welcome to Quelto' })).toBeVisible();
      await screen(page, info, 'welcome');
      expect(problems.list).toEqual([]);
    });
  }
}
