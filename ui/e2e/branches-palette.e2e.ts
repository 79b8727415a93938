import { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });
const branchDialog = (page: Page) => dialog(page, 'Switch branch');
const planRow = (page: Page, key: string) =>
  branchDialog(page).locator(`.branch-plan-row[data-key="${key}"]`);
const root = '/home/ubuntu/sample-workspace';
const palette = (page: Page) => dialog(page, 'Command palette');
const search = (page: Page) => page.getByRole('combobox', { name: 'Search actions and projects' });

async function openPalette(page: Page): Promise<void> {
  // The shell listens for the shortcut once it has loaded.
  await expect(page.locator('.project-table')).toBeVisible();
  await page.keyboard.press('Control+k');
  await expect(search(page)).toBeFocused();
}

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

test.describe('branch switch in the preview', () => {
  test('plans every selected repository, switches, and shows the new branches', async ({
    page,
  }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Switch branch' }).click();
    const box = branchDialog(page);
    await expect(
      box.getByText(
        'Check out one branch across the selected projects. Uncommitted changes are skipped.',
      ),
    ).toBeVisible();
    await expect(box.getByLabel('Branch')).toBeFocused();
    // The listing joins the two projects of one repository into one row.
    const shared = box.locator('.branch-group', { hasText: 'notifier, worker' });
    await expect(shared).toContainText('One repository');
    await expect(box.locator('.branch-group')).toHaveCount(11);
    await expect(
      box.locator('.branch-group', { hasText: 'billing-api' }).locator('.git-dot'),
    ).toHaveAttribute('title', 'Uncommitted changes');
    const preview = box.getByRole('button', { name: 'Preview' });
    await expect(preview).toBeDisabled();

    await box.getByRole('button', { name: 'All' }).click();
    await box.getByLabel('Branch').fill('feature/tables');
    await preview.click();
    await expect(planRow(page, `${root}/web-console`)).toContainText('Will track origin');
    await expect(planRow(page, `${root}/web-console`)).toContainText(
      'Running, dev server will reload',
    );
    await expect(planRow(page, `${root}/billing-api`)).toContainText(
      'Skipped: uncommitted changes',
    );
    await expect(planRow(page, `${root}/billing-api`)).not.toContainText(
      'Running, dev server will reload',
    );
    await expect(planRow(page, `${root}/admin-ui`)).toContainText('Will fast-forward');
    await expect(planRow(page, `${root}/platform`)).toContainText('notifier, worker');
    await expect(planRow(page, `${root}/platform`)).toContainText('one repository');
    await expect(planRow(page, `${root}/gateway`)).toContainText('Will create from develop');
    await expect(box.getByLabel('Base branch for repositories that do not have it')).toHaveValue(
      'develop',
    );
    await planRow(page, `${root}/gateway`).getByLabel('Create from').selectOption('main');
    await expect(planRow(page, `${root}/gateway`)).toContainText('Will create from main');

    await box.getByRole('button', { name: 'Switch 9 projects' }).click();
    await expect(planRow(page, `${root}/web-console`)).toContainText('Created, tracking origin');
    await expect(planRow(page, `${root}/admin-ui`)).toContainText('Fast-forwarded');
    await expect(planRow(page, `${root}/gateway`)).toContainText('Created from base');
    await expect(planRow(page, `${root}/billing-api`)).toContainText(
      'Skipped: uncommitted changes',
    );
    await expect(box.getByRole('button', { name: /^Switch \d/ })).toHaveCount(0);
    await box.getByRole('button', { name: 'Close' }).last().click();
    await expect(box).toBeHidden();

    const branchOf = (id: string) => page.locator(`tr[data-project-id="${id}"] .project-branch`);
    await expect(branchOf('web-console')).toHaveText(/feature\/tables/);
    await expect(branchOf('worker')).toHaveText(/feature\/tables/);
    await expect(branchOf('billing-api')).toHaveText(/develop/);
  });

  test('edits drop the plan, bad names are skipped, and the selection is kept per workspace', async ({
    page,
  }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Switch branch' }).click();
    const box = branchDialog(page);
    await expect(box.locator('.branch-group', { hasText: 'notifier, worker' })).toBeVisible();
    await box.locator('.branch-group', { hasText: 'gateway' }).getByRole('checkbox').check();
    await box
      .locator('.branch-group', { hasText: 'notifier, worker' })
      .getByRole('checkbox')
      .check();
    await box.getByLabel('Branch').fill('bad..name');
    await box.getByRole('button', { name: 'Preview' }).click();
    await expect(planRow(page, `${root}/gateway`)).toContainText('Skipped: invalid branch name');
    await expect(box.getByRole('button', { name: 'Switch 0 projects' })).toBeDisabled();
    await box.getByLabel('Branch').fill('brand-new');
    await expect(box.locator('.branch-plan-row')).toHaveCount(0);
    await box.getByRole('button', { name: 'Preview' }).click();
    // Only develop and main are on both origins.
    const shared = box.getByLabel('Base branch for repositories that do not have it');
    await expect(shared.locator('option')).toHaveText(['develop', 'main']);
    await shared.selectOption('main');
    await expect(planRow(page, `${root}/platform`)).toContainText('Will create from main');
    await expect(box.getByRole('button', { name: 'Switch 3 projects' })).toBeEnabled();
    // Escape works after a click on plain text inside the dialog too.
    await box.getByText('Check out one branch across').click();
    await page.keyboard.press('Escape');
    await expect(box).toBeHidden();

    expect(
      JSON.parse(
        (await page.evaluate(() =>
          localStorage.getItem('quelto-branch-selection:preview-quelto'),
        )) ?? '[]',
      ).sort(),
    ).toEqual(['gateway', 'notifier', 'worker']);
    await page.getByRole('button', { name: 'Switch branch' }).click();
    await expect(
      box.locator('.branch-group', { hasText: 'gateway' }).getByRole('checkbox'),
    ).toBeChecked();
    await expect(
      box.locator('.branch-group', { hasText: 'web-console' }).getByRole('checkbox'),
    ).not.toBeChecked();
    await page.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    await expect(box).toBeHidden();
  });
});

test.describe('command palette in the preview', () => {
  test('opens with Ctrl+K, filters, runs a command and remembers it', async ({ page }) => {
    await page.goto('/');
    await expect(page.locator('.project-table')).toBeVisible();
    await page.keyboard.press('Control+k');
    await expect(search(page)).toBeFocused();
    const groups = palette(page).locator('.palette-group-head');
    // Running projects first, marked.
    await expect(groups.first()).toHaveText(/web-console\s*Running/);
    await expect(palette(page).locator('#palette-option-0')).toHaveText('Stop');
    await expect(palette(page).getByRole('option', { name: 'Start mobile' })).toHaveCount(0);
    await expect(
      palette(page).getByRole('option', { name: 'Start', exact: true }).first(),
    ).toBeVisible();

    await page.keyboard.press('ArrowUp');
    const last = await palette(page).getByRole('option').last().getAttribute('id');
    await expect(search(page)).toHaveAttribute('aria-activedescendant', last!);
    await page.keyboard.press('ArrowDown');
    await expect(search(page)).toHaveAttribute('aria-activedescendant', 'palette-option-0');
    // The keys keep working after a click on a heading.
    await groups.first().click();
    await page.keyboard.press('ArrowDown');
    await expect(search(page)).toHaveAttribute('aria-activedescendant', 'palette-option-1');
    await search(page).focus();

    await page.keyboard.type('zzzz');
    await expect(palette(page).getByText('No matching actions')).toBeVisible();
    await search(page).fill('set');
    await expect(palette(page).locator('#palette-option-0')).toHaveText('Open settings');
    await page.keyboard.press('Enter');
    await expect(palette(page)).toBeHidden();
    await expect(dialog(page, 'Settings')).toBeVisible();
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Search projects and actions' }).click();
    await expect(groups.first()).toHaveText('Recent');
    await expect(palette(page).locator('#palette-option-0')).toHaveText('Open settings');
    await page.keyboard.press('Escape');
    await expect(palette(page)).toBeHidden();
    expect(await page.evaluate(() => localStorage.getItem('quelto-palette-history'))).toBe(
      '["settings"]',
    );
  });

  test('stops a project, switches workspace and opens the branch switch of a workspace', async ({
    page,
  }) => {
    await page.goto('/');
    await openPalette(page);
    await page.keyboard.type('stop billing');
    await page.keyboard.press('Enter');
    await expect(page.locator('tr[data-project-id="billing-api"]')).toContainText('Stopped');
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('1');

    await openPalette(page);
    await page.keyboard.type('labs');
    // A stopped project of another workspace shows up once searched for, named by its workspace.
    await expect(
      palette(page).locator('.palette-group-head', { hasText: 'labs-mobile' }),
    ).toHaveText(/labs-mobile\s*Labs/);
    await palette(page).getByRole('option', { name: 'Switch branches in Labs' }).click();
    await expect(page.getByRole('heading', { name: 'Labs', level: 2 })).toBeVisible();
    await expect(branchDialog(page).locator('.branch-group')).toHaveCount(2);
  });

  test('opens a project in the editor, and copies a running port', async ({ page, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.goto('/');
    const logged = page.waitForEvent('console', (message) =>
      message.text().startsWith('Open in editor:'),
    );
    await openPalette(page);
    await page.keyboard.type('gateway editor');
    await page.keyboard.press('Enter');
    expect((await logged).text()).toBe(
      'Open in editor: code /home/ubuntu/sample-workspace/gateway',
    );
    await expect(palette(page)).toBeHidden();

    await openPalette(page);
    await page.keyboard.type('copy port web');
    await expect(palette(page).locator('#palette-option-0')).toContainText('Port 4200');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('4200');
  });

  test('opens a document and the environment dialog of a project', async ({ page }) => {
    await page.goto('/');
    await openPalette(page);
    await page.keyboard.type('changelog admin');
    await page.keyboard.press('Enter');
    const panel = page.locator('app-doc-panel');
    await expect(panel.getByRole('tab', { name: 'Changelog' })).toHaveClass(/active/);

    await page.getByRole('button', { name: 'Search projects and actions' }).click();
    await expect(search(page)).toBeFocused();
    await page.keyboard.type('environment mobile');
    await page.keyboard.press('Enter');
    await expect(dialog(page, 'Environment').getByText('mobile', { exact: true })).toBeVisible();
  });
});
