import { hostCalls, hostFile, installHost } from './desktop-host';
import { project } from '../src/testing/projects';
import { expect, test } from './fixtures';

const workspaceId = '6d3c0f4e-0000-4000-8000-000000000002';
const storedList = {
  workspaces_list: [
    {
      id: workspaceId,
      name: 'Work',
      rootPath: '/srv/work',
      projects: [
        project({ id: 'api', path: '/srv/work/api' }),
        project({ id: 'web', path: '/srv/work/web' }),
        project({ id: 'docs', path: '/srv/docs' }),
      ],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: 'box' },
    },
  ],
};

const listing = (root: string) => ({
  ok: { local: ['main'], remote: ['main', 'develop'], current: 'main', root },
});

test.describe('desktop mode: branch switch and palette', () => {
  test('a repository shared by two projects is planned and switched once; a failed plan is shown', async ({
    page,
    problems,
  }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: [
          { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } },
          { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } },
          { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } },
          { ok: { branch: 'develop', status: { dirty: false, ahead: 0, behind: 1 } } },
          { ok: { branch: 'develop', status: { dirty: false, ahead: 0, behind: 1 } } },
          // The failed row is read again too, and keeps what git says.
          { ok: { branch: 'main', status: { dirty: true, ahead: 0, behind: 0 } } },
        ],
        list_git_branches: [listing('/srv/work'), listing('/srv/work'), listing('/srv/docs')],
        plan_branch_switch: [
          {
            ok: {
              plan: { kind: 'track_remote' },
              fetch_error: 'fatal: no network',
              current_branch: 'main',
              repo_root: '/srv/work',
            },
          },
          { err: 'fetch task did not complete' },
        ],
        switch_branch: { ok: { kind: 'created', branch: 'develop', tracked: true } },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Switch branch' }).click();
    const box = page.getByRole('dialog', { name: 'Switch branch' });
    await expect(box.locator('.branch-group')).toHaveCount(2);
    await box.locator('.branch-group', { hasText: 'api, web' }).getByRole('checkbox').check();
    await box.locator('.branch-group', { hasText: 'docs' }).getByRole('checkbox').check();
    await box.getByLabel('Branch').fill(' develop ');
    await box.getByRole('button', { name: 'Preview' }).click();
    const work = box.locator('.branch-plan-row[data-key="/srv/work"]');
    await expect(work).toContainText('Will track origin');
    await expect(work).toContainText('Could not fetch. Showing local branches.');
    await expect(box.locator('.branch-plan-row[data-key="/srv/docs"]')).toContainText(
      'Could not read this repository',
    );
    expect((await hostCalls(page, 'plan_branch_switch')).map((c) => c.args)).toEqual([
      { path: '/srv/work/api', branch: 'develop', fetch: true },
      { path: '/srv/docs', branch: 'develop', fetch: true },
    ]);

    await box.getByRole('button', { name: 'Switch 2 projects' }).click();
    await expect(work).toContainText('Created, tracking origin');
    await expect(box.locator('.branch-plan-row[data-key="/srv/docs"]')).toContainText(
      'Could not read this repository',
    );
    expect((await hostCalls(page, 'switch_branch')).map((c) => c.args)).toEqual([
      { path: '/srv/work/api', branch: 'develop', base: null },
    ]);
    await expect(page.locator('tr[data-project-id="api"] .project-branch')).toHaveText(/develop/);
    await expect
      .poll(async () => {
        const file = await hostFile(page, 'workspaces.bin');
        const [stored] = file!['workspaces_list'] as {
          projects: { id: string; git_branch?: string }[];
        }[];
        return stored.projects.map((p) => p.git_branch ?? null);
      })
      .toEqual(['develop', 'develop', 'main']);
    expect(
      await page.evaluate(
        (key) => localStorage.getItem(key),
        `quelto-branch-selection:${workspaceId}`,
      ),
    ).toBe('["api","web","docs"]');
    expect(problems.list).toEqual([]);
  });

  test('a failing editor command keeps the palette open with the back end text', async ({
    page,
    problems,
  }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: { err: 'could not find repository' },
        open_in_editor: [{ err: 'Editor command not found: code' }, { ok: null }],
      },
    });
    await page.goto('/');
    await expect(page.locator('.project-table')).toBeVisible();
    await page.keyboard.press('Control+k');
    const search = page.getByRole('combobox', { name: 'Search actions and projects' });
    await expect(search).toBeFocused();
    await page.keyboard.type('api in editor');
    await page.keyboard.press('Enter');
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await expect(palette.getByRole('alert')).toHaveText('Editor command not found: code');
    await page.keyboard.press('Escape');
    await expect(palette).toBeHidden();
    await page.keyboard.press('Control+k');
    await expect(palette.getByRole('alert')).toHaveCount(0);
    await search.fill('api in editor');
    await page.keyboard.press('Enter');
    await expect(palette).toBeHidden();
    expect((await hostCalls(page, 'open_in_editor')).map((c) => c.args)).toEqual([
      { path: '/srv/work/api', command: 'code' },
      { path: '/srv/work/api', command: 'code' },
    ]);
    expect(problems.list).toEqual([]);
  });
});
