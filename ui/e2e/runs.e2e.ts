import { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const row = (page: Page, id: string) => page.locator(`.project-table tr[data-project-id="${id}"]`);
const dock = (page: Page) => page.locator('app-terminal-list');
const tab = (page: Page, name: string) => dock(page).getByRole('tab', { name });

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

test.describe('runs and terminals in the preview', () => {
  test('start opens the terminal with the output, the port is booked, stop closes it', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Start desktop-shell' }).click();
    await expect(row(page, 'desktop-shell').getByText('Running')).toBeVisible();
    await expect(tab(page, 'desktop-shell')).toHaveAttribute('aria-selected', 'true');
    const screen = dock(page).locator('.dock-pane.active .xterm-rows');
    await expect(screen).toContainText('desktop-shell $ cargo run');
    await expect(screen).toContainText('http://localhost:8000');

    await page.getByRole('button', { name: 'Ports' }).click();
    const ports = page.getByRole('dialog', { name: 'Ports' });
    await expect(ports.locator('tbody tr')).toHaveCount(3);
    // The fake server answers 700 ms after the start.
    await expect(ports.locator('tbody tr').filter({ hasText: 'desktop-shell' })).toHaveText(
      /8000\s*desktop-shell\s*cargo run\s*(Assigned|Listening)\s*$/,
    );
    await page.keyboard.press('Escape');
    await expect(ports).toBeHidden();

    await page.getByRole('button', { name: 'Stop desktop-shell' }).click();
    await expect(row(page, 'desktop-shell').getByText('Stopped')).toBeVisible();
    await expect(dock(page)).toHaveCount(0);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('2');
  });

  test('a second start of the same port moves it; the ports dialog shows the move', async ({ page }) => {
    await page.goto('/');
    // web-console already holds 4200; admin-ui prefers it too.
    await page.getByRole('button', { name: 'Start admin-ui' }).click();
    await expect(dock(page).locator('.dock-pane.active .xterm-rows')).toContainText('npm start -- --port 4201');
    await page.getByRole('button', { name: 'Ports' }).click();
    const ports = page.getByRole('dialog', { name: 'Ports' });
    await expect(ports.getByRole('row')).toHaveText([
      /Port\s*Project\s*Status/,
      /3000\s*billing-api/,
      /4200\s*web-console\s*npm start\s*Listening/,
      /4201\s*admin-ui\s*npm start -- --port 4201\s*(Assigned|Listening)\s*Moved from 4200/,
    ]);
    await ports.getByRole('button', { name: 'Close' }).click();
    await expect(ports).toBeHidden();
  });

  test('the terminal takes typing, a running session replays, tabs minimise and close', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Open terminal for notifier' }).click();
    const screen = dock(page).locator('.dock-pane.active .xterm-rows');
    await expect(screen).toContainText('notifier $');
    await page.keyboard.type('echo hello there');
    await page.keyboard.press('Enter');
    await expect(screen).toContainText('hello there');

    // Ctrl+F inside the dock opens its find bar and sends nothing to the shell.
    await page.keyboard.press('Control+f');
    const find = page.getByPlaceholder('Find in terminal');
    await expect(find).toBeFocused();
    await find.fill('hello');
    await page.keyboard.press('Escape');
    await expect(find).toBeHidden();
    await expect(screen).toContainText('notifier $ echo hello there');

    // A sample that already runs shows its run.
    await page.getByRole('button', { name: 'Open terminal for web-console' }).click();
    await expect(tab(page, 'web-console')).toHaveAttribute('aria-selected', 'true');
    await expect(screen).toContainText('$ npm start');
    await expect(dock(page).getByRole('tab')).toHaveCount(2);

    await page.getByRole('button', { name: 'Minimize terminal' }).click();
    await expect(dock(page)).toBeHidden();
    await page.getByRole('button', { name: 'Show terminal' }).click();
    await expect(dock(page)).toBeVisible();

    // Closing the running session's tab stops it.
    await dock(page).getByRole('button', { name: 'Close web-console' }).click();
    await expect(row(page, 'web-console').getByText('Stopped')).toBeVisible();
    await expect(dock(page).getByRole('tab')).toHaveCount(1);
    await tab(page, 'notifier').click();
    await expect(screen).toContainText('hello there');
  });

  test('tabs reorder by dragging; Ctrl+backtick toggles the dock; tabs follow the workspace', async ({ page }) => {
    await page.goto('/');
    for (const name of ['notifier', 'worker', 'cli']) {
      await page.getByRole('button', { name: `Open terminal for ${name}` }).click();
    }
    const tabs = dock(page).getByRole('tab');
    await expect(tabs).toHaveText(['notifier', 'worker', 'cli']);
    const from = await tab(page, 'cli').boundingBox();
    const to = await tab(page, 'notifier').boundingBox();
    await page.mouse.move(from!.x + 20, from!.y + 10);
    await page.mouse.down();
    await page.mouse.move(to!.x + 20, to!.y + 10, { steps: 5 });
    await page.mouse.up();
    await expect(tabs).toHaveText(['cli', 'notifier', 'worker']);
    await expect(tab(page, 'cli')).toHaveAttribute('aria-selected', 'true');

    await page.keyboard.press('Control+Backquote');
    await expect(dock(page)).toBeHidden();
    await page.keyboard.press('Control+Backquote');
    await expect(dock(page)).toBeVisible();

    await page.locator('.workspace-card', { hasText: 'Labs' }).click();
    await expect(dock(page)).toHaveCount(0);
    await page.locator('.workspace-card', { hasText: 'Quelto' }).click();
    await expect(tabs).toHaveText(['cli', 'notifier', 'worker']);
  });

  test('an empty port book says so', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Stop web-console' }).click();
    await page.getByRole('button', { name: 'Stop billing-api' }).click();
    await page.getByRole('button', { name: 'Ports' }).click();
    await expect(page.getByRole('dialog', { name: 'Ports' }).getByText('No services are using a port.')).toBeVisible();
  });
});
