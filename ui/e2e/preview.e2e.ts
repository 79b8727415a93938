import { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const cards = (page: Page) => page.locator('.workspace-card');
const activeCard = (page: Page) => page.locator('.workspace-card.active');
const dialog = (page: Page, name: string) => page.getByRole('dialog', { name });

test.afterEach(({ problems }) => {
  expect(problems.list).toEqual([]);
});

test.describe('preview screens', () => {
  test('an unknown address shows the dashboard with the sample workspaces', async ({ page }) => {
    await page.goto('/no/such/page');
    await expect(page).toHaveURL(/\/dashboard$/);
    await expect(cards(page)).toHaveText([/Quelto\s*12 projects · 2 running/, /Labs\s*2 projects/]);
    await expect(page.getByRole('heading', { name: 'Quelto', level: 2 })).toBeVisible();
    await expect(page.locator('.project-table tbody tr')).toHaveCount(12);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('2');
  });

  test('welcome screen, then an empty workspace made from it', async ({ page }) => {
    await page.goto('/?workspaces=none');
    await expect(page.getByRole('heading', { name: 'Welcome to Quelto' })).toBeVisible();
    await expect(page.getByText('Create a workspace or import a folder.')).toBeVisible();
    await page.getByRole('button', { name: 'Create an empty workspace' }).click();
    const editor = dialog(page, 'New workspace');
    await expect(editor.getByText('Start empty, then add project folders from anywhere.')).toBeVisible();
    await expect(editor.getByLabel('Name')).toBeFocused();
    const create = editor.getByRole('button', { name: 'Create' });
    await expect(create).toBeDisabled();
    await editor.getByLabel('Name').fill('   ');
    await expect(create).toBeDisabled();
    await editor.getByLabel('Name').fill('  Side projects ');
    await editor.getByRole('button', { name: 'rocket' }).click();
    await expect(editor.getByRole('button', { name: 'rocket' })).toHaveClass(/active/);
    await create.click();
    await expect(editor).toBeHidden();
    await expect(activeCard(page)).toHaveText(/Side projects\s*0 projects/);
    await expect(page.getByText('No projects yet')).toBeVisible();
    await expect(page.getByText('Projects from any folder')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Rescan folder' })).toHaveCount(0);
  });

  test('the row creates a workspace; Escape and the backdrop close the editor', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'New workspace' }).click();
    await expect(dialog(page, 'New workspace')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(dialog(page, 'New workspace')).toBeHidden();
    await page.getByRole('button', { name: 'New workspace' }).click();
    await page.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    await expect(dialog(page, 'New workspace')).toBeHidden();
    await page.getByRole('button', { name: 'New workspace' }).click();
    await dialog(page, 'New workspace').getByLabel('Name').fill('Scratch');
    await page.keyboard.press('Enter');
    await expect(cards(page)).toHaveCount(3);
    await expect(activeCard(page)).toHaveText(/Scratch/);
  });

  test('folder import opens the scan summary and selects the new workspace', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Import folder', exact: true }).click();
    const summary = dialog(page, 'sample-workspace');
    await expect(summary.getByText('Found 12 projects. Click a command later to change it.')).toBeVisible();
    await expect(summary.locator('.scan-list li').first()).toHaveText(/web-console\s*Angular\s*npm start/);
    await expect(summary.locator('.scan-list li').nth(5)).toHaveText(/payments\s*Spring Boot\s*\.\/gradlew bootRun/);
    await summary.getByText('1 folder was skipped').click();
    await expect(summary.getByText('No angular.json, package.json, pom.xml, build.gradle, Cargo.toml, go.mod or pubspec.yaml')).toBeVisible();
    await summary.getByRole('button', { name: 'Done' }).click();
    await expect(summary).toBeHidden();
    await expect(cards(page)).toHaveCount(3);
    await expect(activeCard(page)).toHaveText(/sample-workspace\s*12 projects/);
  });

  test('code-workspace import names the workspace after the file', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Import .code-workspace' }).click();
    const summary = dialog(page, 'team');
    await summary.getByText('1 folder was skipped').click();
    await expect(summary.getByText('Remote folder')).toBeVisible();
    await summary.getByRole('button', { name: 'Close' }).click();
    await expect(activeCard(page)).toHaveText(/team/);
    await expect(page.locator('.section-path')).toHaveText('/home/ubuntu/sample-workspace');
  });

  test('rescan reports an up-to-date folder and clears its note on another workspace', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Rescan folder' }).click();
    await expect(page.locator('.rescan-note')).toHaveText('Folder is up to date');
    await cards(page).nth(1).locator('.workspace-select').click();
    await expect(page.locator('.rescan-note')).toHaveCount(0);
  });

  test('add project: checks, the added row, and no Browse in the preview', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Add project' }).click();
    const add = dialog(page, 'Add project');
    await expect(add.getByLabel('Folder')).toBeFocused();
    await expect(add.getByRole('button', { name: 'Browse' })).toHaveCount(0);
    await expect(add.getByRole('button', { name: 'Add', exact: true })).toBeDisabled();
    await add.getByLabel('Folder').press('Enter');
    await expect(add.getByRole('alert')).toHaveText('Choose a project folder');
    await add.getByLabel('Folder').fill('/home/ubuntu/sample-workspace/cli//');
    await add.getByLabel('Folder').press('Enter');
    await expect(add.getByRole('alert')).toHaveText('This folder is already in the workspace');
    await add.getByLabel('Folder').fill('/srv/tools/cli/');
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(add).toBeHidden();
    const row = page.locator('tr[data-project-id="cli-2"]');
    await expect(row).toContainText('cli');
    await expect(row.locator('.project-path')).toHaveText('/srv/tools/cli');
    await expect(activeCard(page)).toHaveText(/13 projects/);
    await page.getByRole('button', { name: 'Add project' }).click();
    // Escape counts inside the dialog, so it waits for the dialog's focus.
    await expect(add.getByLabel('Folder')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(add).toBeHidden();
  });

  test('delete asks first, names the running projects, then selects the neighbour', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Edit Quelto' }).click();
    const editor = dialog(page, 'Edit workspace');
    await editor.getByRole('button', { name: 'Delete' }).click();
    await expect(editor.locator('.delete-confirm p')).toHaveText(
      'Delete Quelto? Its 12 project folders stay on disk. Quelto forgets their commands and runners. 2 running projects will be stopped.',
    );
    await page.keyboard.press('Escape');
    await expect(editor.getByRole('button', { name: 'Delete workspace' })).toHaveCount(0);
    await editor.getByRole('button', { name: 'Delete' }).click();
    await editor.getByRole('button', { name: 'Keep it' }).click();
    await editor.getByRole('button', { name: 'Delete' }).click();
    await editor.getByRole('button', { name: 'Delete workspace' }).click();
    await expect(editor).toBeHidden();
    await expect(cards(page)).toHaveCount(1);
    await expect(activeCard(page)).toHaveText(/Labs/);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveCount(0);
  });

  test('edit renames a workspace and refuses a blank name', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Edit Labs' }).click();
    const editor = dialog(page, 'Edit workspace');
    await expect(editor.getByLabel('Name')).toHaveValue('Labs');
    await expect(editor.getByRole('button', { name: 'rocket' })).toHaveClass(/active/);
    await editor.getByLabel('Name').fill(' ');
    await expect(editor.getByRole('button', { name: 'Save' })).toBeDisabled();
    await editor.getByLabel('Name').press('Enter');
    await expect(editor.getByRole('alert')).toHaveText('Name is required.');
    await editor.getByLabel('Name').fill('Lab work');
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect(cards(page).nth(1)).toHaveText(/Lab work/);
    await expect(activeCard(page)).toHaveText(/Quelto/);
  });

  test('settings: theme kept across a reload, editor presets and custom commands', async ({ page }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Settings' }).click();
    const settings = dialog(page, 'Settings');
    await expect(settings.getByRole('button', { name: 'Dark theme' })).toHaveAttribute('aria-pressed', 'true');
    await settings.getByRole('button', { name: 'Light theme' }).click();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    const preset = settings.locator('select');
    const command = settings.getByLabel('Editor command');
    await expect(preset).toHaveValue('VS Code');
    await preset.selectOption('Zed');
    await expect(command).toHaveValue('zed');
    await command.fill('code -n');
    await expect(preset).toHaveValue('Custom');
    // The list shows the preset of the trimmed field, also after choosing Custom.
    await command.fill(' zed ');
    await expect(preset).toHaveValue('Zed');
    await preset.selectOption('Custom');
    await expect(preset).toHaveValue('Zed');
    await expect(command).toHaveValue(' zed ');
    await command.fill('zed  ');
    await expect(preset).toHaveValue('Zed');
    await command.fill('code -n');
    await expect(preset).toHaveValue('Custom');
    await command.fill('   ');
    await settings.locator('summary', { hasText: 'Diagnostics' }).click();
    await expect(settings.locator('#diagnostics')).toContainText('App: preview');
    await settings.click({ position: { x: 5, y: 5 } });
    await expect(settings).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(settings).toBeHidden();

    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    expect(await page.evaluate(() => localStorage.getItem('quelto-editor'))).toBe('code -n');
    await page.getByRole('button', { name: 'Settings' }).click();
    await expect(dialog(page, 'Settings').getByRole('button', { name: 'Light theme' })).toHaveAttribute('aria-pressed', 'true');
    await expect(dialog(page, 'Settings').getByLabel('Editor command')).toHaveValue('code -n');
    await page.locator('.backdrop').click({ position: { x: 5, y: 5 } });
    await expect(dialog(page, 'Settings')).toBeHidden();
  });

  test('shortcuts: Ctrl+F focuses the filter, Ctrl+` without terminals and Ctrl+Shift+K stay with the page', async ({ page }) => {
    await page.goto('/');
    await expect(page.locator('.project-table')).toBeVisible();
    await page.evaluate(() => {
      (window as unknown as { lastKey: KeyboardEvent | null }).lastKey = null;
      window.addEventListener('keydown', (e) => ((window as unknown as { lastKey: KeyboardEvent }).lastKey = e));
    });
    const prevented = () => page.evaluate(() => (window as unknown as { lastKey: KeyboardEvent }).lastKey.defaultPrevented);
    await page.keyboard.press('Control+f');
    await expect(page.getByLabel('Filter projects')).toBeFocused();
    expect(await prevented()).toBe(true);
    await page.keyboard.type('API');
    await expect(page.locator('.project-table tbody tr')).toHaveCount(1);
    await page.keyboard.press('Control+Backquote');
    expect(await prevented()).toBe(false);
    await page.keyboard.press('Control+Shift+K');
    expect(await prevented()).toBe(false);
    await page.keyboard.press('Control+k');
    expect(await prevented()).toBe(true);
    // The palette is modal: the filter behind it is reached once it is closed.
    await page.keyboard.press('Escape');
    await expect(page.getByLabel('Filter projects')).toBeFocused();
    await page.getByLabel('Filter projects').fill('nothing like this');
    await expect(page.getByText('No projects match')).toBeVisible();
  });

  test('a picture icon is cut to its middle square and size limits are checked', async ({ page }) => {
    await page.goto('/');
    // A 128 by 64 picture: red, green and blue bands of 32, 64 and 32 columns.
    const png = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 128;
      canvas.height = 64;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#f00';
      context.fillRect(0, 0, 32, 64);
      context.fillStyle = '#0f0';
      context.fillRect(32, 0, 64, 64);
      context.fillStyle = '#00f';
      context.fillRect(96, 0, 32, 64);
      return canvas.toDataURL('image/png').split(',')[1];
    });
    await page.getByRole('button', { name: 'Edit Labs' }).click();
    const editor = dialog(page, 'Edit workspace');
    await editor.getByRole('tab', { name: 'Upload' }).click();
    await expect(editor.getByText('PNG, JPG, WEBP, or GIF. Cropped to 64px.')).toBeVisible();
    const chooser = editor.locator('input[type=file]');
    await expect(chooser).toHaveAttribute('accept', 'image/png,image/jpeg,image/webp,image/gif');

    await chooser.setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
    await expect(editor.getByRole('alert')).toHaveText('Choose an image file.');
    await chooser.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(2_000_001) });
    await expect(editor.getByRole('alert')).toHaveText('Image must be under 2 MB.');
    // Exactly 2,000,000 bytes passes the size check and then fails to decode.
    await chooser.setInputFiles({ name: 'edge.png', mimeType: 'image/png', buffer: Buffer.alloc(2_000_000) });
    await expect(editor.getByRole('alert')).toHaveText('Could not read that image.');
    await chooser.setInputFiles({ name: 'bands.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    await expect(editor.getByRole('alert')).toHaveCount(0);
    await editor.getByRole('button', { name: 'Save' }).click();

    const mark = cards(page).nth(1).locator('img');
    await expect(mark).toHaveAttribute('src', /^data:image\/png;base64,/);
    const pixels = await mark.evaluate(async (img: HTMLImageElement) => {
      const picture = new Image();
      picture.src = img.src;
      await picture.decode();
      const canvas = document.createElement('canvas');
      canvas.width = picture.naturalWidth;
      canvas.height = picture.naturalHeight;
      const context = canvas.getContext('2d')!;
      context.drawImage(picture, 0, 0);
      const at = (x: number) => Array.from(context.getImageData(x, 32, 1, 1).data.slice(0, 3));
      return { width: picture.naturalWidth, height: picture.naturalHeight, left: at(0), right: at(63) };
    });
    expect(pixels).toEqual({ width: 64, height: 64, left: [0, 255, 0], right: [0, 255, 0] });
    await expect(cards(page).nth(1).locator('.mark-box')).toHaveClass(/is-picture/);
  });
});
