import { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const row = (page: Page, id: string) => page.locator(`.project-table tr[data-project-id="${id}"]`);
const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

test.describe('project table in the preview', () => {
  test('start commands: waits, the cycle check, removing and saving', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Edit command for notifier' }).click();
    const commands = dialog(page, 'Start commands');
    await expect(commands.locator('.dialog-text')).toHaveText('notifier. Each command opens its own terminal.');
    const first = commands.getByRole('textbox', { name: 'Command 1' });
    await expect(first).toBeFocused();
    await expect(first).toHaveValue('go run .');
    await expect(commands.getByRole('button', { name: /^Remove command/ })).toHaveCount(0);

    await commands.getByRole('button', { name: 'Add command' }).click();
    const save = commands.getByRole('button', { name: 'Save' });
    await expect(save).toBeDisabled();
    await commands.getByRole('textbox', { name: 'Command 2' }).fill('go run ./api');
    await expect(save).toBeEnabled();
    const firstWait = commands.getByRole('combobox', { name: 'When command 1 starts' });
    await expect(firstWait.locator('option')).toHaveText(['Starts immediately', 'After go run ./api is ready']);
    await firstWait.selectOption({ label: 'After go run ./api is ready' });
    await commands.getByRole('combobox', { name: 'When command 2 starts' }).selectOption({ label: 'After go run . is ready' });
    await expect(commands.getByRole('alert')).toHaveText('Runners cannot wait on each other.');
    await expect(save).toBeDisabled();

    await commands.getByRole('button', { name: 'Remove command 2' }).click();
    await expect(commands.getByRole('alert')).toHaveCount(0);
    await expect(firstWait).toHaveValue('');
    await expect(commands.getByRole('button', { name: /^Remove command/ })).toHaveCount(0);

    await commands.getByRole('button', { name: 'Add command' }).click();
    await expect(commands.getByRole('combobox', { name: 'When command 1 starts' }).locator('option')).toHaveText([
      'Starts immediately',
      'After empty command is ready',
    ]);
    await first.fill('  go run ./cmd/web  ');
    await commands.getByRole('textbox', { name: 'Command 2' }).fill('go run ./api');
    await save.click();
    await expect(commands).toBeHidden();
    const label = row(page, 'notifier').locator('.project-command .command-summary');
    await expect(label).toHaveText('go run ./cmd/web +1');
    await expect(label).toHaveAttribute('title', 'go run ./cmd/web\ngo run ./api');

    // Reopened, it shows what was saved; Escape leaves it unchanged.
    await page.getByRole('button', { name: 'Edit command for notifier' }).click();
    await expect(commands.getByRole('textbox', { name: 'Command 1' })).toHaveValue('go run ./cmd/web');
    await commands.getByRole('textbox', { name: 'Command 1' }).fill('changed');
    await page.keyboard.press('Escape');
    await expect(commands).toBeHidden();
    await expect(label).toHaveText('go run ./cmd/web +1');

    // Each command runs in a terminal of its own.
    await page.getByRole('button', { name: 'Start notifier' }).click();
    await expect(page.locator('app-terminal-list').getByRole('tab')).toHaveCount(2);
  });

  test('remove asks first, closes the terminals and keeps running projects', async ({ page }) => {
    await page.goto('/');
    await expect(page.getByRole('button', { name: 'Stop web-console' })).toBeVisible();
    await expect(page.getByRole('button', { name: 'Remove web-console' })).toHaveCount(0);

    await page.getByRole('button', { name: 'Open terminal for notifier' }).click();
    await expect(page.locator('app-terminal-list').getByRole('tab')).toHaveCount(1);
    const confirm = dialog(page, 'Remove project');
    const remove = page.getByRole('button', { name: 'Remove notifier' });
    await remove.click();
    await expect(confirm.locator('.dialog-text')).toHaveText('Remove notifier from Quelto. The folder stays on disk.');
    await page.keyboard.press('Escape');
    await expect(confirm).toBeHidden();
    await remove.click();
    await page.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    await expect(confirm).toBeHidden();
    await remove.click();
    await confirm.getByRole('button', { name: 'Close' }).click();
    await expect(confirm).toBeHidden();
    await remove.click();
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    await expect(row(page, 'notifier')).toHaveCount(1);

    await remove.click();
    await confirm.getByRole('button', { name: 'Remove', exact: true }).click();
    await expect(confirm).toBeHidden();
    await expect(row(page, 'notifier')).toHaveCount(0);
    await expect(page.locator('.project-table tbody tr')).toHaveCount(11);
    await expect(page.locator('.workspace-card.active')).toHaveText(/11 projects/);
    await expect(page.locator('app-terminal-list')).toHaveCount(0);
  });

  test('rows move by dragging their grip, within the whole list', async ({ page }) => {
    await page.goto('/');
    const order = () =>
      page.locator('.project-table tbody tr').evaluateAll((rows) => rows.map((r) => (r as HTMLElement).dataset['projectId']));
    const drag = async (fromId: string, toId: string, button: 'left' | 'right' = 'left') => {
      await row(page, fromId).locator('.grip').hover();
      await page.mouse.down({ button });
      const target = await row(page, toId).boundingBox();
      await page.mouse.move(target!.x + 200, target!.y + target!.height / 2, { steps: 5 });
      await page.mouse.up({ button });
    };
    await expect.poll(async () => (await order()).slice(0, 4)).toEqual(['web-console', 'billing-api', 'desktop-shell', 'notifier']);

    await drag('web-console', 'desktop-shell');
    await expect.poll(async () => (await order()).slice(0, 4)).toEqual(['billing-api', 'desktop-shell', 'web-console', 'notifier']);
    await drag('notifier', 'billing-api');
    await expect.poll(async () => (await order()).slice(0, 4)).toEqual(['notifier', 'billing-api', 'desktop-shell', 'web-console']);

    await drag('billing-api', 'desktop-shell', 'right');
    await page.locator('.grip').first().hover();
    await page.mouse.down();
    await page.mouse.up();
    await expect(page.locator('.project-table tr.is-dragging')).toHaveCount(0);
    expect((await order()).slice(0, 4)).toEqual(['notifier', 'billing-api', 'desktop-shell', 'web-console']);

    await page.getByRole('searchbox', { name: 'Filter projects' }).fill('npm');
    await drag('gateway', 'billing-api');
    await expect.poll(order).toEqual(['gateway', 'billing-api', 'web-console', 'admin-ui', 'worker', 'storefront']);
    await page.getByRole('searchbox', { name: 'Filter projects' }).fill('');
    await expect.poll(async () => (await order()).slice(0, 4)).toEqual(['notifier', 'gateway', 'billing-api', 'desktop-shell']);
  });

  test('the project name opens its first document, else its terminal', async ({ page }) => {
    await page.goto('/');
    await row(page, 'notifier').locator('.project-open').click();
    await expect(page.locator('app-terminal-list').getByRole('tab')).toHaveCount(1);
    await row(page, 'admin-ui').locator('.project-open').click();
    await expect(page.locator('app-doc-panel')).toBeVisible();
    await expect(page.locator('.project-table')).toHaveCount(0);
  });

  test('the branch column shows the git marks and names them in its title', async ({ page }) => {
    await page.goto('/');
    const branch = (id: string) => row(page, id).locator('.project-branch');
    await expect(branch('web-console').locator('span').first()).toHaveAttribute('title', 'main');
    await expect(branch('web-console').locator('.git-dot, .git-count')).toHaveCount(0);
    await expect(branch('payments').locator('span').first()).toHaveAttribute('title', 'release \u00b7 uncommitted changes, 1 ahead');
    await expect(branch('payments').getByRole('img', { name: 'Uncommitted changes' })).toBeVisible();
    await expect(branch('payments').locator('.git-count')).toHaveText(['\u21911']);
    await expect(branch('cli').locator('.git-count')).toHaveText(['\u21911', '\u21931']);
    await expect(branch('cli').locator('.git-count').last()).toHaveAttribute('title', '1 behind');
  });
});
