import { Page } from '@playwright/test';
import { HostScript, holdFromNow, hostCalls, hostFile, installHost, releaseHeld } from './desktop-host';
import { project } from '../src/testing/projects';
import { Workspace } from '../src/app/workspaces/workspace.model';
import { expect, test } from './fixtures';

// Two workspaces that both hold a project called api: a dialog that followed
// the shown workspace would act on the wrong one.
const alpha: Workspace = {
  id: '6d3c0f4e-0000-4000-8000-0000000000a1',
  name: 'Alpha',
  rootPath: '/srv/a',
  projects: [project({ id: 'api', path: '/srv/a/api' }), project({ id: 'web', path: '/srv/a/web' })],
  createdAt: '2025-01-01T00:00:00.000Z',
  icon: { kind: 'lucide', name: 'box' },
};
const beta: Workspace = {
  ...alpha,
  id: '6d3c0f4e-0000-4000-8000-0000000000b2',
  name: 'Beta',
  rootPath: '/srv/b',
  projects: [project({ id: 'api', path: '/srv/b/api', default_command: 'npm start' })],
};

const noGit = { err: 'could not find repository' };

async function open(page: Page, script: HostScript = {}): Promise<void> {
  await installHost(page, {
    ...script,
    files: { 'workspaces.bin': { workspaces_list: [alpha, beta] } },
    replies: { read_project_git: noGit, ...script.replies },
  });
  await page.goto('/');
  await expect(page.locator('.project-table')).toBeVisible();
}

/** Shows another workspace through the palette, as a user can while a dialog is open. */
async function paletteSwitchTo(page: Page, name: string): Promise<void> {
  await page.keyboard.press('Control+k');
  await page.getByRole('combobox', { name: 'Search actions and projects' }).fill(`Switch to workspace ${name}`);
  await page.keyboard.press('Enter');
  await expect(page.locator('.section-title h2')).toHaveText(name);
}

async function storedProjects(page: Page): Promise<Record<string, string[]>> {
  const file = await hostFile(page, 'workspaces.bin');
  const list = (file?.['workspaces_list'] ?? []) as Workspace[];
  return Object.fromEntries(list.map((w) => [w.name, w.projects.map((p) => `${p.id} ${p.default_command}`)]));
}

test.describe('project dialogs keep the workspace they were opened for', () => {
  test('remove confirmation, start commands and add project close when another workspace is shown', async ({
    page,
    problems,
  }) => {
    await open(page, { replies: { inspect_project: { ok: project({ id: 'late', path: '/srv/late' }) } } });
    const stored = await storedProjects(page);

    await page.getByRole('button', { name: 'Remove api' }).click();
    await expect(page.getByRole('dialog', { name: 'Remove project' })).toContainText('Remove api from Alpha.');
    await paletteSwitchTo(page, 'Beta');
    await expect(page.getByRole('dialog', { name: 'Remove project' })).toBeHidden();

    await paletteSwitchTo(page, 'Alpha');
    await page.getByRole('button', { name: 'Edit command for api' }).click();
    await page.getByRole('dialog', { name: 'Start commands' }).getByRole('textbox', { name: 'Command 1' }).fill('npm run alpha');
    await paletteSwitchTo(page, 'Beta');
    await expect(page.getByRole('dialog', { name: 'Start commands' })).toBeHidden();

    await page.getByRole('button', { name: 'Add project' }).first().click();
    await page.getByRole('dialog', { name: 'Add project' }).getByLabel('Folder').fill('/srv/late');
    await paletteSwitchTo(page, 'Alpha');
    await expect(page.getByRole('dialog', { name: 'Add project' })).toBeHidden();

    expect(await storedProjects(page)).toEqual(stored);
    await expect(page.locator('.project-table tbody tr')).toHaveCount(2);
    expect(problems.list).toEqual([]);
  });

  test('a removal or an addition under way finishes in its own workspace', async ({ page, problems }) => {
    await open(page, {
      replies: { inspect_project: { ok: project({ id: 'late', path: '/srv/late' }) } },
      held: ['inspect_project'],
    });
    const add = page.getByRole('dialog', { name: 'Add project' });
    await page.getByRole('button', { name: 'Add project' }).first().click();
    await add.getByLabel('Folder').fill('/srv/late');
    await add.getByRole('button', { name: 'Add' }).click();
    await expect.poll(async () => (await hostCalls(page, 'inspect_project')).length).toBe(1);
    await paletteSwitchTo(page, 'Beta');
    await expect(add).toBeHidden();
    await releaseHeld(page, 'inspect_project');
    await expect.poll(async () => (await storedProjects(page))['Alpha']).toContain('late npm run dev');
    expect((await storedProjects(page))['Beta']).toEqual(['api npm start']);
    await expect(page.locator('.project-table tbody tr')).toHaveCount(1);
    expect(problems.list).toEqual([]);
  });

  test("a rescan's state and note stay with its workspace", async ({ page, problems }) => {
    await open(page, {
      replies: { scan_folder: { ok: { projects: [project({ id: 'new', path: '/srv/a/new' })], skipped: [], root_is_project: false } } },
      held: ['scan_folder'],
    });
    const rescan = page.getByRole('button', { name: 'Rescan folder' });
    await rescan.click();
    await expect(rescan).toHaveText('Scanning…');
    await paletteSwitchTo(page, 'Beta');
    await expect(rescan).toHaveText('Rescan');
    await expect(rescan).toBeEnabled();
    await releaseHeld(page, 'scan_folder');
    await expect.poll(async () => (await storedProjects(page))['Alpha']).toContain('new npm run dev');
    await expect(page.locator('.rescan-note')).toHaveCount(0);
    await paletteSwitchTo(page, 'Alpha');
    await expect(page.locator('.rescan-note')).toHaveCount(0);
    await expect(page.locator('.project-table tbody tr')).toHaveCount(3);

    await rescan.click();
    await expect(page.locator('.rescan-note')).toHaveText('Folder is up to date');
    expect(problems.list).toEqual([]);
  });
});

test.describe('branch switch dialog and the shown workspace', () => {
  const listing = { ok: { local: ['main'], remote: ['main', 'develop'], current: 'main', root: '/srv/a' } };
  const plan = { ok: { plan: { kind: 'track_remote' }, fetch_error: null, current_branch: 'main', repo_root: '/srv/a' } };

  test('no preview while branches load; one repository planned once; the plan is scrolled into view', async ({
    page,
    problems,
  }) => {
    await page.setViewportSize({ width: 1366, height: 400 });
    await open(page, {
      replies: { list_git_branches: listing, plan_branch_switch: plan },
      held: ['list_git_branches'],
    });
    await page.getByRole('button', { name: 'Switch branch' }).click();
    const box = page.getByRole('dialog', { name: 'Switch branch' });
    await box.getByRole('button', { name: 'All' }).click();
    await box.getByLabel('Branch').fill('develop');
    await expect(box.getByText('Reading branches…')).toBeVisible();
    await expect(box.getByRole('button', { name: 'Preview' })).toBeDisabled();
    await releaseHeld(page, 'list_git_branches');
    await expect(box.getByText('Reading branches…')).toBeHidden();
    await box.getByRole('button', { name: 'Preview' }).click();
    await expect(box.locator('.branch-plan-row')).toHaveCount(1);
    await expect(box.locator('.branch-plan')).toBeInViewport();
    expect((await hostCalls(page, 'plan_branch_switch')).map((c) => c.args['path'])).toEqual(['/srv/a/api']);
    expect(problems.list).toEqual([]);
  });

  test('the dialog closes when another workspace is shown, unless a switch runs; Escape closes it after the switch', async ({
    page,
    problems,
  }) => {
    await open(page, {
      replies: {
        list_git_branches: listing,
        plan_branch_switch: plan,
        switch_branch: { ok: { kind: 'created', branch: 'develop', tracked: true } },
      },
      held: ['switch_branch'],
    });
    const box = page.getByRole('dialog', { name: 'Switch branch' });
    await page.getByRole('button', { name: 'Switch branch' }).click();
    await expect(box).toBeVisible();
    await paletteSwitchTo(page, 'Beta');
    await expect(box).toBeHidden();

    await paletteSwitchTo(page, 'Alpha');
    await page.getByRole('button', { name: 'Switch branch' }).click();
    await box.getByRole('button', { name: 'All' }).click();
    await box.getByLabel('Branch').fill('develop');
    await expect(box.getByRole('button', { name: 'Preview' })).toBeEnabled();
    await box.getByRole('button', { name: 'Preview' }).click();
    await box.getByRole('button', { name: 'Switch 2 projects' }).click();
    await expect(box.getByRole('button', { name: 'Switching…' })).toBeVisible();
    await paletteSwitchTo(page, 'Beta');
    // The switch keeps its dialog, still on Alpha's projects.
    await expect(box.getByRole('button', { name: 'Switching…' })).toBeVisible();
    // Once the switch has reported, Escape closes the dialog, even while
    // the branches are read again.
    await holdFromNow(page, 'list_git_branches');
    await releaseHeld(page, 'switch_branch');
    await expect(box.locator('.branch-plan-row')).toContainText('Created, tracking origin');
    await expect(box.locator('.branch-group')).toHaveText(/api, web/);
    await page.keyboard.press('Escape');
    await expect(box).toBeHidden();
    await releaseHeld(page, 'list_git_branches');
    expect((await hostCalls(page, 'switch_branch')).map((c) => c.args['path'])).toEqual(['/srv/a/api']);
    expect(problems.list).toEqual([]);
  });
});
