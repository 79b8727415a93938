import { Locator, Page } from '@playwright/test';
import { expect, test } from './fixtures';

// Every dialog of the window, driven from the keyboard only: its opener
// takes the focus and Enter opens it; the focus must go into the dialog,
// stay there under Tab and Shift+Tab, and come back to the opener after Escape.

interface DialogCase {
  name: string;
  url?: string;
  opener: (page: Page) => Locator;
  /** The control that takes the focus on open: a named field, else the first control. */
  first: (box: Locator) => Locator;
}

const closeButton = (box: Locator) => box.getByRole('button', { name: 'Close' }).first();

const DIALOGS: DialogCase[] = [
  { name: 'Settings', opener: (p) => p.getByRole('button', { name: 'Settings' }), first: closeButton },
  { name: 'Ports', opener: (p) => p.getByRole('button', { name: 'Ports' }), first: closeButton },
  {
    name: 'Environment',
    opener: (p) => p.getByRole('button', { name: 'Environment for web-console' }),
    first: closeButton,
  },
  { name: 'New workspace', opener: (p) => p.getByRole('button', { name: 'New workspace' }), first: (b) => b.getByLabel('Name') },
  {
    name: 'New workspace',
    url: '/?workspaces=none',
    opener: (p) => p.getByRole('button', { name: 'Create an empty workspace' }),
    first: (b) => b.getByLabel('Name'),
  },
  { name: 'Edit workspace', opener: (p) => p.getByRole('button', { name: 'Edit Quelto' }), first: (b) => b.getByLabel('Name') },
  {
    name: 'Add project',
    opener: (p) => p.locator('.section-tools').getByRole('button', { name: 'Add project' }),
    first: (b) => b.getByLabel('Folder'),
  },
  {
    name: 'Start commands',
    opener: (p) => p.getByRole('button', { name: 'Edit command for web-console' }),
    first: (b) => b.getByLabel('Command 1', { exact: true }),
  },
  { name: 'Switch branch', opener: (p) => p.getByRole('button', { name: 'Switch branch' }), first: (b) => b.getByLabel('Branch', { exact: true }) },
  { name: 'Remove project', opener: (p) => p.getByRole('button', { name: 'Remove desktop-shell' }), first: closeButton },
  {
    name: 'Command palette',
    opener: (p) => p.getByRole('button', { name: /Search projects and actions/ }),
    first: (b) => b.getByRole('combobox', { name: 'Search actions and projects' }),
  },
  {
    name: 'sample-workspace',
    opener: (p) => p.getByRole('button', { name: 'Import folder', exact: true }),
    first: closeButton,
  },
];

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

/** Presses the key again and again; after each press the focus must lie inside the box. Returns what was focused. */
async function walk(page: Page, box: Locator, key: string, presses: number): Promise<string[]> {
  const seen: string[] = [];
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press(key);
    const where = await box.evaluate((element) => {
      const active = document.activeElement;
      if (!active || !element.contains(active)) return null;
      return `${active.tagName}:${active.getAttribute('aria-label') ?? active.textContent?.trim().slice(0, 20)}:${Array.from(element.querySelectorAll('*')).indexOf(active)}`;
    });
    expect(where, `${key} press ${i + 1} left the dialog`).not.toBeNull();
    seen.push(where!);
  }
  return seen;
}

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

for (const size of [
  { width: 1366, height: 768 },
  { width: 1024, height: 640 },
]) {
  test.describe(`dialogs hold the focus at ${size.width}x${size.height}`, () => {
    test.use({ viewport: size });

    for (const dialogCase of DIALOGS) {
      test(`${dialogCase.name}${dialogCase.url ? ' (welcome)' : ''}: in, round and back`, async ({ page }) => {
        await page.goto(dialogCase.url ?? '/');
        const opener = dialogCase.opener(page);
        await opener.focus();
        await page.keyboard.press('Enter');
        const box = dialog(page, dialogCase.name);
        await expect(box).toBeVisible();
        await expect(dialogCase.first(box)).toBeFocused();

        const forwards = await walk(page, box, 'Tab', 30);
        // Round, not stuck: the walk comes back to where it started.
        expect(forwards.slice(1)).toContain(forwards[0]);
        const backwards = await walk(page, box, 'Shift+Tab', 30);
        expect(new Set(backwards)).toEqual(new Set(forwards));

        await page.keyboard.press('Escape');
        await expect(box).toBeHidden();
        await expect(opener).toBeFocused();
      });
    }
  });
}

test.describe('nothing behind a dialog', () => {
  test('takes clicks: a click where a button lies behind only closes the dialog', async ({ page }) => {
    await page.goto('/');
    const edit = page.getByRole('button', { name: 'Edit Quelto' });
    const spot = (await edit.boundingBox())!;
    await page.getByRole('button', { name: 'Settings' }).click();
    await expect(dialog(page, 'Settings')).toBeVisible();
    await page.mouse.click(spot.x + spot.width / 2, spot.y + spot.height / 2);
    await expect(dialog(page, 'Settings')).toBeHidden();
    await expect(dialog(page, 'Edit workspace')).toHaveCount(0);
  });

  test('takes shortcuts: Ctrl+F and Ctrl+` leave the filter and the dock alone', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Start desktop-shell' }).click();
    await expect(page.locator('app-terminal-list')).toBeVisible();
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Control+`');
    await expect(closeButton(dialog(page, 'Settings'))).toBeFocused();
    await expect(page.locator('app-terminal-list')).not.toHaveClass(/is-minimized/);
  });
});

// Below: a dialog of the project section, and one of the shell page that lies under settings.
const LOWER: { name: string; opener: string; field: (box: Locator) => Locator }[] = [
  { name: 'Start commands', opener: 'Edit command for web-console', field: (b) => b.getByLabel('Command 1', { exact: true }) },
  { name: 'Environment', opener: 'Environment for web-console', field: closeButton },
];

for (const lower of LOWER) {
  test(`one Escape closes one dialog: the palette and settings over ${lower.name}`, async ({ page }) => {
    await page.goto('/');
    const opener = page.getByRole('button', { name: lower.opener });
    await opener.focus();
    await page.keyboard.press('Enter');
    const below = dialog(page, lower.name);
    const field = lower.field(below);
    await expect(field).toBeFocused();

    // The palette opens over the dialog; Escape closes the palette alone.
    await page.keyboard.press('Control+k');
    const palette = dialog(page, 'Command palette');
    await expect(palette.getByRole('combobox')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(palette).toBeHidden();
    await expect(below).toBeVisible();
    await expect(field).toBeFocused();

    // From the palette, settings opens on top of the dialog.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('Open settings');
    await page.keyboard.press('Enter');
    const settings = dialog(page, 'Settings');
    await expect(closeButton(settings)).toBeFocused();
    await walk(page, settings, 'Tab', 12);
    await page.keyboard.press('Escape');
    await expect(settings).toBeHidden();
    await expect(below).toBeVisible();
    await expect(field).toBeFocused();

    await page.keyboard.press('Escape');
    await expect(below).toBeHidden();
    await expect(opener).toBeFocused();
  });
}

test('a dialog opened from the palette gives the focus back to what held it before', async ({ page }) => {
  await page.goto('/');
  const filter = page.getByRole('searchbox', { name: 'Filter projects' });
  await filter.focus();
  await page.keyboard.press('Control+k');
  await page.keyboard.type('Open ports');
  await page.keyboard.press('Enter');
  const ports = dialog(page, 'Ports');
  await expect(closeButton(ports)).toBeFocused();
  await page.keyboard.press('Escape');
  await expect(ports).toBeHidden();
  await expect(filter).toBeFocused();
});

test.describe('the terminal find bar', () => {
  for (const how of ['Escape', 'Close find'] as const) {
    test(`${how} closes it and gives the focus back to the terminal`, async ({ page }) => {
      await page.goto('/');
      await page.getByRole('button', { name: 'Start desktop-shell' }).click();
      const terminal = page.locator('app-terminal-list .dock-pane.active .xterm');
      await terminal.click();
      await page.keyboard.press('Control+f');
      const find = page.getByRole('searchbox', { name: 'Find in terminal' });
      await expect(find).toBeFocused();
      if (how === 'Escape') await page.keyboard.press('Escape');
      else await page.getByRole('button', { name: 'Close find' }).click();
      await expect(find).toHaveCount(0);
      await expect(terminal.locator('textarea.xterm-helper-textarea')).toBeFocused();
    });
  }
});
