import { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });
const row = (page: Page, id: string) => page.locator(`tr[data-project-id="${id}"]`);

/** The preview opens windows and links in new tabs; record them instead of loading them. */
async function recordOpenedTabs(page: Page): Promise<() => Promise<string[][]>> {
  await page.addInitScript(() => {
    const opened: string[][] = [];
    (window as unknown as { opened: string[][] }).opened = opened;
    window.open = (url?: string | URL, target?: string, features?: string) => {
      opened.push([String(url), String(target), String(features)]);
      return null;
    };
  });
  return () => page.evaluate(() => (window as unknown as { opened: string[][] }).opened);
}

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

test.describe('environment dialog in the preview', () => {
  test('edits, adds and deletes variables of an existing file', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Environment for billing-api' }).click();
    const env = dialog(page, 'Environment');
    await expect(env.getByText('billing-api', { exact: true })).toBeVisible();
    const file = env.getByRole('region', { name: '.env' });
    await expect(file.locator('.env-key')).toHaveText(['PORT', 'DATABASE_URL', 'STRIPE_KEY']);

    const port = file.getByLabel('PORT value');
    const save = file.locator('.env-row').first().getByRole('button', { name: 'Save' });
    await expect(port).toHaveValue('3000');
    await expect(save).toBeDisabled();
    await port.fill('3100');
    await expect(save).toBeEnabled();
    await port.fill('3000');
    await expect(save).toBeDisabled();
    await port.fill('3100');
    await save.click();
    await expect(save).toBeDisabled();
    await expect(port).toHaveValue('3100');

    await file.getByLabel('New variable in .env').fill(' 1BAD ');
    await file.getByLabel('New value in .env').fill('x');
    await file.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(env.getByRole('alert')).toHaveText('Invalid variable name');
    await file.getByLabel('New variable in .env').fill('  LOG_LEVEL ');
    await file.getByLabel('New value in .env').fill(' debug');
    await file.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(env.getByRole('alert')).toHaveCount(0);
    await expect(file.locator('.env-key')).toHaveText(['PORT', 'DATABASE_URL', 'STRIPE_KEY', 'LOG_LEVEL']);
    await expect(file.getByLabel('LOG_LEVEL value')).toHaveValue(' debug');
    await expect(file.getByLabel('New variable in .env')).toHaveValue('');

    await file.locator('.env-row', { hasText: 'STRIPE_KEY' }).getByRole('button', { name: 'Delete' }).click();
    await expect(file.locator('.env-key')).toHaveText(['PORT', 'DATABASE_URL', 'LOG_LEVEL']);

    // Closed and opened again: the edits were kept by the (in-memory) files.
    await page.keyboard.press('Escape');
    await expect(env).toBeHidden();
    await page.getByRole('button', { name: 'Environment for billing-api' }).click();
    await expect(dialog(page, 'Environment').getByLabel('PORT value')).toHaveValue('3100');
    await dialog(page, 'Environment').getByRole('button', { name: 'Close' }).click();
    await expect(env).toBeHidden();
  });

  test('offers the missing files of the kind and creates one with its first variable', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Environment for web-console' }).click();
    const env = dialog(page, 'Environment');
    await expect(env.locator('.env-file-head strong')).toHaveText(['Dev', 'Production']);
    await expect(env.getByText('Bundled into the client. Do not put secrets here.')).toHaveCount(2);
    await expect(env.locator('.env-slots button')).toHaveText(['Add QA']);
    await env.getByRole('button', { name: 'Add QA' }).click();
    await expect(env.locator('.env-slots')).toHaveCount(0);
    const creating = env.getByRole('region', { name: 'QA' });
    await expect(creating.locator('.env-path')).toHaveText('src/environments/environment.staging.ts');
    await creating.getByLabel('New variable name').fill('apiUrl');
    await creating.getByLabel('New variable value').fill('a\\nb');
    await creating.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(env.locator('.env-file-head strong')).toHaveText(['Dev', 'QA', 'Production']);
    await expect(env.getByLabel('New variable name')).toHaveCount(0);
    await page.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    await expect(env).toBeHidden();

    await page.getByRole('button', { name: 'Environment for notifier' }).click();
    await expect(env.getByText('No environment files yet.')).toBeVisible();
    await expect(env.locator('.env-slots button')).toHaveText(['Add .env']);
  });
});

test.describe('document panel in the preview', () => {
  test('README and changelog tabs, links through the opener, back to the table', async ({ page }) => {
    const opened = await recordOpenedTabs(page);
    await page.goto('/');
    await page.getByRole('button', { name: 'Open docs for admin-ui' }).click();
    const panel = page.locator('app-doc-panel');
    await expect(panel.getByRole('tab')).toHaveText(['README', 'Changelog']);
    await expect(panel.getByRole('tab', { name: 'README' })).toHaveClass(/active/);
    await expect(panel.getByRole('heading', { name: 'admin-ui', level: 1 })).toBeVisible();
    await expect(page.locator('.project-table')).toHaveCount(0);

    await panel.getByRole('tab', { name: 'Changelog' }).click();
    await expect(panel.getByRole('heading', { name: 'Changelog' })).toBeVisible();
    await expect(panel.locator('li')).toHaveText(['Sortable columns in every table.', 'Filter chips remember their state.', 'Fixed the date picker in Safari.']);

    await panel.getByRole('tab', { name: 'README' }).click();
    await panel.getByRole('link', { name: 'Contributing' }).click();
    await expect(panel.getByRole('heading', { name: 'admin-ui', level: 1 })).toBeVisible();
    expect(await opened()).toEqual([]);
    await panel.getByRole('link', { name: 'Issue tracker' }).click();
    await expect.poll(opened).toEqual([['https://example.com/issues', '_blank', 'noopener,noreferrer']]);
    await expect(panel.getByRole('heading', { name: 'admin-ui', level: 1 })).toBeVisible();

    await panel.getByRole('button', { name: 'Close document' }).click();
    await expect(page.locator('.project-table')).toBeVisible();
  });

  test('an OpenAPI text shows verbatim with its markup escaped', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Open docs for gateway' }).click();
    const panel = page.locator('app-doc-panel');
    await expect(panel.getByRole('tab')).toHaveText(['OpenAPI']);
    await expect(panel.locator('pre code')).toContainText('description: Routes <b>every</b> request & checks its token.');
    await expect(panel.locator('pre b')).toHaveCount(0);
    // Typing a filter brings the table back.
    await page.getByLabel('Filter projects').fill('gate');
    await expect(page.locator('.project-table tbody tr')).toHaveCount(1);
  });

  test('Storybook shows its bar, then opens a window; Swagger needs a running project', async ({ page }) => {
    const opened = await recordOpenedTabs(page);
    await page.goto('/');
    const panel = page.locator('app-doc-panel');
    await page.getByRole('button', { name: 'Open Storybook for web-console' }).click();
    await expect(panel.locator('.doc-title')).toHaveText('web-console Storybook');
    await expect(panel.getByRole('status')).toHaveText('Starting Storybook…');
    await expect.poll(opened).toEqual([['http://127.0.0.1:6006', '_blank', 'noopener,noreferrer']]);
    await expect(page.locator('.project-table')).toBeVisible();

    const swagger = row(page, 'payments').getByRole('button', { name: 'Open Swagger for payments' });
    await expect(swagger).toHaveAttribute('title', 'Start the project to open Swagger');
    await swagger.click();
    await expect(panel).toHaveCount(0);
    await expect(row(page, 'billing-api').getByRole('button', { name: 'Open Swagger for billing-api' })).toHaveAttribute(
      'title',
      'Swagger',
    );
  });
});
