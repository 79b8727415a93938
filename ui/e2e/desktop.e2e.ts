import { Page } from '@playwright/test';
import { hostCalls, hostFile, installHost } from './desktop-host';
import { project as testProject } from '../src/testing/projects';
import { Project } from '../src/app/workspaces/workspace.model';
import { expect, test } from './fixtures';

function project(id: string, path: string, fields: Partial<Project> = {}): Project {
  return testProject({ id, path, git_branch: null, ...fields });
}

const storedList = {
  workspaces_list: [
    {
      id: '6d3c0f4e-0000-4000-8000-000000000001',
      name: 'Work',
      rootPath: '/srv/work',
      projects: [project('api', '/srv/work/api'), project('web', '/srv/work/web', { project_type: 'Angular' })],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: 'Not Valid' },
    },
  ],
};

const gitReply = { ok: { branch: 'develop', status: { dirty: true, ahead: 0, behind: 0 } } };

async function storedNames(page: Page): Promise<string[]> {
  const file = await hostFile(page, 'workspaces.bin');
  return ((file?.['workspaces_list'] as { name: string }[]) ?? []).map((w) => w.name);
}

test.describe('desktop mode with a scripted host', () => {
  test('loads the stored list, refreshes git and saves the next change', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { read_project_git: [gitReply, { err: 'could not find repository' }] },
    });
    await page.goto('/');
    await expect(page.locator('.workspace-card.active')).toHaveText(/Work\s*2 projects/);
    await expect(page.locator('tr[data-project-id="api"] .project-branch')).toHaveText(/develop/);
    await expect(page.locator('tr[data-project-id="web"] .project-branch')).toHaveText(/-/);
    expect((await hostCalls(page, 'read_project_git')).map((c) => c.args)).toEqual([
      { path: '/srv/work/api' },
      { path: '/srv/work/web' },
    ]);
    expect(await hostCalls(page, 'plugin:store|save')).toEqual([]);
    expect((await hostCalls(page, 'plugin:store|load')).map((c) => c.args)).toEqual([{ path: 'workspaces.bin' }]);

    await page.getByRole('button', { name: 'New workspace' }).click();
    await page.getByRole('dialog', { name: 'New workspace' }).getByLabel('Name').fill('Second');
    await page.keyboard.press('Enter');
    await expect.poll(() => storedNames(page)).toEqual(['Work', 'Second']);
    const file = await hostFile(page, 'workspaces.bin');
    const [work] = file!['workspaces_list'] as Record<string, unknown>[];
    expect(work['icon']).toEqual({ kind: 'lucide', name: 'folder-kanban' });
    expect((work['projects'] as Record<string, unknown>[])[0]['git_branch']).toBe('develop');
    expect(problems.list).toEqual([]);
  });

  test('reads the active rows again when a workspace is chosen and when the window gets the focus back', async ({
    page,
    problems,
  }) => {
    const onBranch = (branch: string | null) => ({ ok: { branch, status: { dirty: false, ahead: 0, behind: 0 } } });
    const second = { ...storedList.workspaces_list[0], id: '6d3c0f4e-0000-4000-8000-000000000002', name: 'Libs' };
    await installHost(page, {
      files: {
        'workspaces.bin': {
          workspaces_list: [
            { ...storedList.workspaces_list[0], projects: [project('api', '/srv/work/api')] },
            { ...second, projects: [project('lib', '/srv/libs/lib')] },
          ],
        },
      },
      // One answer per read, in the order the reads go out.
      replies: {
        read_project_git: [onBranch('develop'), onBranch('develop'), onBranch('feature'), onBranch(null), onBranch('main')],
      },
    });
    await page.goto('/');
    const branch = (id: string) => page.locator(`tr[data-project-id="${id}"] .project-branch`);
    await expect(branch('api')).toHaveText(/develop/);
    await expect.poll(async () => (await hostCalls(page, 'read_project_git')).length).toBe(2);

    // Checked out in a terminal meanwhile.
    await page.locator('.workspace-card', { hasText: 'Libs' }).click();
    await expect(branch('lib')).toHaveText(/feature/);
    // Detached by another tool: no branch is shown.
    await page.locator('.workspace-card', { hasText: 'Work' }).click();
    await expect(branch('api')).toHaveText(/-/);
    // The web view tells a window focus twice: one read serves both.
    await page.evaluate(() => ['focus', 'focus'].forEach((type) => window.dispatchEvent(new FocusEvent(type))));
    await expect(branch('api')).toHaveText(/main/);
    await page.waitForTimeout(300);
    expect((await hostCalls(page, 'read_project_git')).map((c) => c.args['path'])).toEqual([
      '/srv/work/api',
      '/srv/libs/lib',
      '/srv/libs/lib',
      '/srv/work/api',
      '/srv/work/api',
    ]);
    expect(await hostCalls(page, 'plugin:store|save')).toEqual([]);
    expect(problems.list).toEqual([]);
  });

  test('shows names from the file system as text and imports through the host picker', async ({ page, problems }) => {
    const hostile = '<img src=x onerror="window.__injected=1">';
    await installHost(page, {
      replies: {
        'plugin:dialog|open': { ok: `/srv/${hostile}` },
        scan_folder: { ok: { projects: [project(hostile, '/srv/x', { name: hostile })], skipped: [{ name: '<i>x</i>', reason: 'No <u>marker</u>' }], root_is_project: true } },
        read_project_git: { err: 'no repository' },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Import a folder of projects' }).click();
    const summary = page.getByRole('dialog', { name: hostile });
    await expect(summary.getByText('This folder is a project itself, so it was added as the only project.')).toBeVisible();
    await expect(summary.locator('.scan-name').first()).toHaveText(hostile);
    await summary.getByText('1 folder was skipped').click();
    await expect(summary.getByText('No <u>marker</u>')).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    await expect(page.locator('img')).toHaveCount(0);
    expect((await hostCalls(page, 'plugin:dialog|open'))[0].args).toEqual({
      directory: true,
      multiple: false,
      title: 'Choose a folder of projects',
    });
    await expect.poll(() => storedNames(page)).toEqual([hostile]);
    expect(problems.list).toEqual([]);
  });

  test('shows the back end texts of failed imports, rescans and added folders', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: gitReply,
        'plugin:dialog|open': [{ ok: '/srv/huge.code-workspace' }, { ok: '/srv/picked' }],
        import_code_workspace: { err: 'The file is larger than 1000000 bytes' },
        scan_folder: { err: 'No such file or directory' },
        inspect_project: { err: 'This folder is not a recognized project' },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Import .code-workspace' }).click();
    await expect(page.getByRole('alert')).toHaveText(
      'Could not import /srv/huge.code-workspace: The file is larger than 1000000 bytes',
    );
    await expect(page.locator('.workspace-card')).toHaveCount(1);

    await page.getByRole('button', { name: 'Rescan folder' }).click();
    await expect(page.locator('.rescan-note.is-error')).toHaveText('Could not rescan this folder');

    await page.getByRole('button', { name: 'Add project' }).click();
    const add = page.getByRole('dialog', { name: 'Add project' });
    await add.getByRole('button', { name: 'Browse' }).click();
    await expect(add.getByLabel('Folder')).toHaveValue('/srv/picked');
    expect((await hostCalls(page, 'plugin:dialog|open'))[1].args).toEqual({
      directory: true,
      multiple: false,
      title: 'Choose a project folder',
    });
    await add.getByRole('button', { name: 'Add', exact: true }).click();
    await expect(add.getByRole('alert')).toHaveText('This folder is not a recognized project');
    await expect(add.getByLabel('Folder')).toHaveValue('/srv/picked');

    // Only the failed import went to the error log and the console.
    expect(problems.list).toEqual(['console: The file is larger than 1000000 bytes']);
  });

  test('a store that cannot be loaded is never written, and the user is told', async ({ page, problems }) => {
    await installHost(page, { storeErrors: { load: 'Permission denied (os error 13)' } });
    await page.goto('/');
    await expect(page.getByRole('heading', { name: 'Welcome to Quelto' })).toBeVisible();
    await expect(page.getByRole('alert')).toContainText('Permission denied (os error 13)');
    await page.getByRole('button', { name: 'Create an empty workspace' }).click();
    await page.getByRole('dialog', { name: 'New workspace' }).getByLabel('Name').fill('Temp');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await expect(page.locator('.workspace-card.active')).toHaveText(/Temp/);
    const storeCalls = (await hostCalls(page)).map((c) => c.cmd).filter((cmd) => cmd.startsWith('plugin:store|'));
    expect(storeCalls).toEqual(['plugin:store|load']);
    expect(problems.list).toEqual([expect.stringContaining('Could not load the workspaces')]);
  });

  test('a failing save keeps the change on screen and goes to the error log', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { read_project_git: gitReply },
      storeErrors: { save: 'Read-only file system (os error 30)' },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Edit Work' }).click();
    const editor = page.getByRole('dialog', { name: 'Edit workspace' });
    await editor.getByLabel('Name').fill('Renamed');
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('.workspace-card')).toHaveText([/Renamed/]);
    await expect(editor).toBeVisible();
    await expect(page.getByRole('alert')).toHaveCount(0);
    await expect.poll(() => problems.list).toEqual(['console: Read-only file system (os error 30)']);
  });
});
