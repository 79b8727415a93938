import { Page } from '@playwright/test';
import { hostCalls, hostEmit, installHost } from './desktop-host';
import { project } from '../src/testing/projects';
import { expect, test } from './fixtures';

const storedList = {
  workspaces_list: [
    {
      id: '6d3c0f4e-0000-4000-8000-000000000002',
      name: 'Work',
      rootPath: '/srv/work',
      projects: [
        project({ id: 'web', path: '/srv/work/web', project_type: 'Angular', default_command: 'ng serve' }),
        project({
          id: 'app',
          path: '/srv/work/app',
          runners: [
            { id: 'r1', command: 'npm run web', waitsFor: 'r2' },
            { id: 'r2', command: 'npm run api', waitsFor: null },
          ],
        }),
      ],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: 'box' },
    },
  ],
};

const lease = (id: string, port: number, listening: boolean) => ({
  project_id: id,
  project_name: id,
  port,
  preferred: port,
  moved: false,
  listening,
  command: 'x',
});

// The terminal commands that only need to succeed.
const quietReplies = {
  read_project_git: { err: 'no repository' },
  open_shell: { ok: null },
  write_to_pty: { ok: null },
  resize_pty: { ok: null },
  stop_project: { ok: null },
};

const screen = (page: Page) => page.locator('app-terminal-list .dock-pane.active .xterm-rows');

test.describe('runs with a scripted desktop host', () => {
  test('start sends the session and port, output streams in, a failing exit shows Failed', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { ...quietReplies, start_project: { ok: lease('web', 4200, false) } },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Start web' }).click();
    await expect(page.getByRole('tab', { name: 'web' })).toBeVisible();
    expect((await hostCalls(page, 'start_project')).map((c) => c.args)).toEqual([
      { projectId: 'web', projectName: 'web', projectType: 'Angular', command: 'ng serve', path: '/srv/work/web', preferred: 4200 },
    ]);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('1');

    // A flood of small chunks is written as it comes and leaves the page responsive.
    const lines = Array.from({ length: 20000 }, (_, i) => ['pty-output', { project_id: 'web', data: `line ${i}\r\n` }] as [string, unknown]);
    for (let i = 0; i < lines.length; i += 2000) await hostEmit(page, lines.slice(i, i + 2000));
    await expect(screen(page)).toContainText('line 19999');
    await page.keyboard.type('q');
    await expect.poll(async () => (await hostCalls(page, 'write_to_pty')).map((c) => c.args)).toContainEqual({
      projectId: 'web',
      data: 'q',
    });
    expect((await hostCalls(page, 'resize_pty')).length).toBeGreaterThan(0);

    await hostEmit(page, [['project-exited', { project_id: 'web', exit_code: 1 }]]);
    const status = page.locator('tr[data-project-id="web"] .pill');
    await expect(status).toHaveText('Failed');
    await expect(status).toHaveAttribute('title', 'Exited with code 1');
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveCount(0);
    expect(problems.list).toEqual([]);
  });

  test('a runner waits for its dependency, then starts; stop stops both sessions', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        ...quietReplies,
        start_project: [{ ok: lease('app::r2', 3000, false) }, { ok: lease('app::r1', 3001, false) }],
        list_ports: [{ ok: [lease('app::r2', 3000, false)] }, { ok: [lease('app::r2', 3000, true)] }],
      },
    });
    await page.goto('/');
    await expect(page.locator('tr[data-project-id="app"] .project-command')).toHaveText('npm run web +1');
    await page.getByRole('button', { name: 'Start app' }).click();
    await expect(page.locator('app-terminal-list').getByRole('tab')).toHaveText(['app · 2 npm run api', 'app · 1 npm run web']);
    await expect(screen(page)).toContainText('Waiting for npm run api to be ready…');
    await expect.poll(async () => (await hostCalls(page, 'start_project')).map((c) => c.args['projectId'])).toEqual([
      'app::r2',
      'app::r1',
    ]);
    await expect(page.locator('tr[data-project-id="app"] .pill')).toHaveText('Running');
    await page.getByRole('button', { name: 'Stop app' }).click();
    await expect(page.locator('tr[data-project-id="app"] .pill')).toHaveText('Stopped');
    expect((await hostCalls(page, 'stop_project')).map((c) => c.args)).toEqual([
      { projectId: 'app::r2' },
      { projectId: 'app::r1' },
    ]);
    await expect(page.locator('app-terminal-list')).toHaveCount(0);
    expect(problems.list).toEqual([]);
  });
});
