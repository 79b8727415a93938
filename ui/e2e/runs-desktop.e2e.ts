import { Page } from '@playwright/test';
import { HostScript, hostCalls, hostEmit, installHost } from './desktop-host';
import { project } from '../src/testing/projects';
import { runIdOfFolder } from '../src/app/runs/session-ids';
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

const WEB = runIdOfFolder('/srv/work/web');
const APP = runIdOfFolder('/srv/work/app');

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

// Starts the app whose web runner waits for an api that does not listen; after a reload the host answers `afterReload`.
async function startWaitingRunner(page: Page, afterReload?: HostScript['repliesAfterReload']): Promise<void> {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        ...quietReplies,
        start_project: { ok: lease(`${APP}::r2`, 3000, false) },
        list_ports: { ok: [lease(`${APP}::r2`, 3000, false)] },
      },
      repliesAfterReload: afterReload,
      shellPrompt: '$ ',
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Start app' }).click();
    await expect(screen(page)).toContainText('Waiting for npm run api to be ready…');
}

// Starts the web project, whose start the host books on its preferred port.
async function startWeb(page: Page): Promise<void> {
  await installHost(page, {
    files: { 'workspaces.bin': storedList },
    replies: { ...quietReplies, start_project: { ok: lease(WEB, 4200, false) } },
    shellPrompt: '$ ',
  });
  await page.goto('/');
  await page.getByRole('button', { name: 'Start web' }).click();
}

test.describe('runs with a scripted desktop host', () => {
  test('start sends the session and port, output streams in, a failing exit shows Failed', async ({ page, problems }) => {
    await startWeb(page);
    await expect(page.getByRole('tab', { name: 'web' })).toBeVisible();
    expect((await hostCalls(page, 'start_project')).map((c) => c.args)).toEqual([
      { projectId: WEB, projectName: 'web', projectType: 'Angular', command: 'ng serve', path: '/srv/work/web', preferred: 4200 },
    ]);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('1');

    // A flood of small chunks is written as it comes and leaves the page responsive.
    const lines = Array.from({ length: 20000 }, (_, i) => ['pty-output', { project_id: WEB, data: `line ${i}\r\n` }] as [string, unknown]);
    for (let i = 0; i < lines.length; i += 2000) await hostEmit(page, lines.slice(i, i + 2000));
    await expect(screen(page)).toContainText('line 19999');
    await page.keyboard.type('q');
    await expect.poll(async () => (await hostCalls(page, 'write_to_pty')).map((c) => c.args)).toContainEqual({
      projectId: WEB,
      data: 'q',
    });
    expect((await hostCalls(page, 'resize_pty')).length).toBeGreaterThan(0);

    await hostEmit(page, [['project-exited', { project_id: WEB, exit_code: 1 }]]);
    const status = page.locator('tr[data-project-id="web"] .pill');
    await expect(status).toHaveText('Failed');
    await expect(status).toHaveAttribute('title', 'Exited with code 1');
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveCount(0);
    expect(problems.list).toEqual([]);
  });

  test('by keyboard, Stop hands the focus to the Start that takes its place', async ({ page, problems }) => {
    await startWeb(page);
    const stop = page.getByRole('button', { name: 'Stop web' });
    await stop.focus();
    await page.keyboard.press('Enter');
    await expect(page.getByRole('button', { name: 'Start web' })).toBeFocused();
    expect(problems.list).toEqual([]);
  });

  test('a runner waits for its dependency, then starts; stop stops both sessions', async ({ page, problems }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        ...quietReplies,
        start_project: [{ ok: lease(`${APP}::r2`, 3000, false) }, { ok: lease(`${APP}::r1`, 3001, false) }],
        // The page's first question at load, then the wait's: not listening yet, then listening.
        list_ports: [{ ok: [] }, { ok: [lease(`${APP}::r2`, 3000, false)] }, { ok: [lease(`${APP}::r2`, 3000, true)] }],
      },
      shellPrompt: '$ ',
    });
    await page.goto('/');
    await expect(page.locator('tr[data-project-id="app"] .project-command')).toHaveText('npm run web +1');
    await page.getByRole('button', { name: 'Start app' }).click();
    await expect(page.locator('app-terminal-list').getByRole('tab')).toHaveText(['app · 2 npm run api', 'app · 1 npm run web']);
    await expect(screen(page)).toContainText('Waiting for npm run api to be ready…');
    await expect.poll(async () => (await hostCalls(page, 'start_project')).map((c) => c.args['projectId'])).toEqual([
      `${APP}::r2`,
      `${APP}::r1`,
    ]);
    await expect(page.locator('tr[data-project-id="app"] .pill')).toHaveText('Running');
    await page.getByRole('button', { name: 'Stop app' }).click();
    await expect(page.locator('tr[data-project-id="app"] .pill')).toHaveText('Stopped');
    expect((await hostCalls(page, 'stop_project')).map((c) => c.args)).toEqual([
      { projectId: `${APP}::r2` },
      { projectId: `${APP}::r1` },
    ]);
    await expect(page.locator('app-terminal-list')).toHaveCount(0);
    expect(problems.list).toEqual([]);
  });
});

const API_A = runIdOfFolder('/srv/a/api');
const API_B = runIdOfFolder('/srv/b/api');

// Two workspaces with a project named api in different folders; Beta also holds Alpha's folder.
const twoWorkspaces = {
  workspaces_list: [
    {
      id: '6d3c0f4e-0000-4000-8000-00000000000a',
      name: 'Alpha',
      rootPath: '/srv/a',
      projects: [project({ id: 'api', path: '/srv/a/api' })],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: 'box' },
    },
    {
      id: '6d3c0f4e-0000-4000-8000-00000000000b',
      name: 'Beta',
      rootPath: '/srv/b',
      projects: [project({ id: 'api', path: '/srv/b/api' }), project({ id: 'api-2', name: 'shared', path: '/srv/a/api' })],
      createdAt: '2025-01-01T00:00:00.000Z',
      icon: { kind: 'lucide', name: 'box' },
    },
  ],
};

const status = (page: Page, id: string) => page.locator(`tr[data-project-id="${id}"] .pill`);

test.describe('one project folder, one run', () => {
  test('folders that share a name never share a run; a delete stops only runs no other workspace holds', async ({
    page,
    problems,
  }) => {
    await installHost(page, {
      files: { 'workspaces.bin': twoWorkspaces },
      replies: { ...quietReplies, start_project: [{ ok: lease(API_A, 3000, false) }, { ok: lease(API_B, 3001, false) }] },
      shellPrompt: '$ ',
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Start api' }).click();
    await expect(status(page, 'api')).toHaveText('Running');

    await page.locator('.workspace-card', { hasText: 'Beta' }).click();
    await expect(status(page, 'api')).toHaveText('Stopped');
    await expect(status(page, 'api-2')).toHaveText('Running');
    await expect(page.locator('.workspace-card.active')).toHaveText(/1 running/);
    await page.getByRole('button', { name: 'Start api' }).click();
    await expect(status(page, 'api')).toHaveText('Running');
    expect((await hostCalls(page, 'start_project')).map((c) => [c.args['projectId'], c.args['path']])).toEqual([
      [API_A, '/srv/a/api'],
      [API_B, '/srv/b/api'],
    ]);

    await page.getByRole('button', { name: 'Edit Beta' }).click();
    const editor = page.getByRole('dialog', { name: 'Edit workspace' });
    await editor.getByRole('button', { name: 'Delete' }).click();
    await expect(editor.locator('.delete-confirm p')).toContainText('1 running project will be stopped.');
    await editor.getByRole('button', { name: 'Delete workspace' }).click();
    await expect(page.locator('.workspace-card.active')).toHaveText(/Alpha/);
    await expect(status(page, 'api')).toHaveText('Running');
    expect((await hostCalls(page, 'stop_project')).map((c) => c.args['projectId'])).toEqual([API_B]);
    expect(problems.list).toEqual([]);
  });
});

test.describe('start, stop and restart do not race', () => {
  test('a double click starts once; restart waits while the old command still holds the terminal', async ({
    page,
    problems,
  }) => {
    const busy = { err: 'A command is already running in this terminal' };
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { ...quietReplies, start_project: [{ ok: lease(WEB, 4200, false) }, busy, busy, { ok: lease(WEB, 4200, false) }] },
      shellPrompt: '$ ',
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Start web' }).dblclick();
    await expect(status(page, 'web')).toHaveText('Running');
    await page.waitForTimeout(200);
    expect((await hostCalls(page, 'start_project')).length).toBe(1);

    await page.getByRole('button', { name: 'Restart web' }).click();
    await expect.poll(async () => (await hostCalls(page, 'start_project')).length).toBe(4);
    await expect(status(page, 'web')).toHaveText('Running');
    // The same port: the new server asked for it only once the old one had let go.
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('1');
    expect(problems.list).toEqual([]);
  });

  test('a stop during a readiness wait cancels the waiting runner', async ({ page, problems }) => {
    await startWaitingRunner(page);
    await page.getByRole('button', { name: 'Stop app' }).click();
    await expect(status(page, 'app')).toHaveText('Stopped');
    await page.waitForTimeout(800);
    expect((await hostCalls(page, 'start_project')).map((c) => c.args['projectId'])).toEqual([`${APP}::r2`]);
    await expect(status(page, 'app')).toHaveText('Stopped');
    await expect(page.locator('app-terminal-list')).toHaveCount(0);
    expect(problems.list).toEqual([]);
  });
});

test.describe('terminals', () => {
  test('an ended shell says so in its tab, and a key opens a new one', async ({ page, problems }) => {
    await installHost(page, { files: { 'workspaces.bin': storedList }, replies: quietReplies, shellPrompt: '$ ' });
    await page.goto('/');
    await page.getByRole('button', { name: 'Open terminal for web' }).click();
    await expect(screen(page)).toContainText('$');
    await hostEmit(page, [['pty-output', { project_id: WEB, data: 'exit\r\n' }], ['pty-exited', { project_id: WEB }]]);
    const tab = page.locator('app-terminal-list').getByRole('tab', { name: /web/ });
    await expect(tab).toContainText('ended');
    await expect(screen(page)).toContainText('The shell has ended. Press any key to start a new one.');
    await page.keyboard.type('l');
    await expect.poll(async () => (await hostCalls(page, 'open_shell')).length).toBe(2);
    await expect(tab).not.toContainText('ended');
    await hostEmit(page, [['pty-output', { project_id: WEB, data: '$ ' }]]);
    await page.keyboard.type('s');
    await expect.poll(async () => (await hostCalls(page, 'write_to_pty')).map((c) => c.args['data'])).toEqual(['s']);
    expect(problems.list).toEqual([]);
  });

  test('links open on Ctrl-click only, measured in cells, whole across a wrap; the terminal refits', async ({
    page,
    problems,
  }) => {
    const dialogs: string[] = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { ...quietReplies, 'plugin:opener|open_url': { ok: null } },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Open terminal for web' }).click();
    await expect.poll(async () => (await hostCalls(page, 'resize_pty')).length).toBeGreaterThan(0);
    const size = async () => (await hostCalls(page, 'resize_pty')).at(-1)!.args as { cols: number; rows: number };
    const { cols, rows } = await size();
    const long = `http://localhost:4200/${'a'.repeat(cols)}`;
    await hostEmit(page, [
      [
        'pty-output',
        {
          project_id: WEB,
          data: `\x1b]8;;https://example.org/osc\x07docs here\x1b]8;;\x07\r\n日本語 http://localhost:4200/x\r\n${long}\r\n`,
        },
      ],
    ]);
    await expect(screen(page)).toContainText('docs here');
    const box = (await page.locator('app-terminal-list .dock-pane.active .xterm-screen').boundingBox())!;
    const cell = (col: number, row: number) => ({
      x: box.x + ((col - 0.5) * box.width) / cols,
      y: box.y + ((row - 0.5) * box.height) / rows,
    });
    const opened = async () => (await hostCalls(page, 'plugin:opener|open_url')).map((c) => c.args['url']);
    const ctrlClick = async (col: number, row: number) => {
      const at = cell(col, row);
      await page.mouse.move(at.x, at.y);
      await page.keyboard.down('Control');
      await page.mouse.click(at.x, at.y);
      await page.keyboard.up('Control');
    };

    // The OSC 8 link: a plain click does nothing, Ctrl-click opens it through the host.
    const osc = cell(3, 1);
    await page.mouse.move(osc.x, osc.y);
    await page.mouse.click(osc.x, osc.y);
    await page.waitForTimeout(100);
    expect(await opened()).toEqual([]);
    await ctrlClick(3, 1);
    await expect.poll(opened).toEqual(['https://example.org/osc']);
    // Three wide characters take six cells: the link's last character is in column 30.
    await ctrlClick(30, 2);
    await expect.poll(opened).toEqual(['https://example.org/osc', 'http://localhost:4200/x']);
    // A click on the wrapped part opens the whole address.
    await ctrlClick(5, 4);
    await expect.poll(opened).toEqual(['https://example.org/osc', 'http://localhost:4200/x', long]);
    expect(dialogs).toEqual([]);
    expect(await page.context().pages()).toHaveLength(1);

    // A narrower window and the find bar both resize the terminal.
    await page.setViewportSize({ width: 1000, height: 768 });
    await expect.poll(async () => (await size()).cols).toBeLessThan(cols);
    const before = (await size()).rows;
    await page.locator('app-terminal-list .xterm').click();
    await page.keyboard.press('Control+f');
    await expect(page.getByPlaceholder('Find in terminal')).toBeVisible();
    await expect.poll(async () => (await size()).rows).toBeLessThan(before);
    expect(problems.list).toEqual([]);
  });
});

test.describe('a reloaded page finds its runs', () => {
  test('a run started before the reload shows Running with its tab, and its output keeps coming', async ({
    page,
    problems,
  }) => {
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: { ...quietReplies, start_project: { ok: lease(WEB, 4200, false) } },
      repliesAfterReload: {
        list_runs: { ok: [{ project_id: WEB }, { project_id: `${APP}::r2` }] },
        list_ports: { ok: [lease(WEB, 4200, true)] },
      },
      shellPrompt: '$ ',
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Start web' }).click();
    await expect(status(page, 'web')).toHaveText('Running');
    await hostEmit(page, [['pty-output', { project_id: WEB, data: 'serving on 4200\r\n' }]]);
    await expect(screen(page)).toContainText('serving on 4200');

    await page.reload();
    await expect(status(page, 'web')).toHaveText('Running');
    await expect(status(page, 'app')).toHaveText('Running');
    const tabs = page.locator('app-terminal-list').getByRole('tab');
    await expect(tabs).toHaveText(['web', 'app · 2 npm run api']);
    await expect(page.getByRole('button', { name: 'Ports' }).locator('.badge')).toHaveText('1');
    await tabs.filter({ hasText: 'web' }).click();
    await expect(screen(page)).toContainText('Still running from before this page was loaded');
    await hostEmit(page, [['pty-output', { project_id: WEB, data: 'GET /main.js 200\r\n' }]]);
    await expect(screen(page)).toContainText('GET /main.js 200');
    // Nothing was typed into the running server's terminal.
    expect(await hostCalls(page, 'start_project')).toEqual([]);
    expect(await hostCalls(page, 'open_shell')).toEqual([]);

    // The back end still lists the run after the stop: it stays Running until
    // its program has ended, and that stop's code is no failure.
    await page.getByRole('button', { name: 'Stop web' }).click();
    await expect.poll(async () => (await hostCalls(page, 'stop_project')).map((c) => c.args)).toEqual([{ projectId: WEB }]);
    await page.waitForTimeout(300);
    await expect(status(page, 'web')).toHaveText('Running');
    await hostEmit(page, [['project-exited', { project_id: WEB, exit_code: 137 }]]);
    await expect(status(page, 'web')).toHaveText('Stopped');
    expect(problems.list).toEqual([]);
  });
});

test.describe('a page reloaded while a runner waits', () => {
  const tabs = (page: Page) => page.locator('app-terminal-list').getByRole('tab');

  test('goes on with the wait and starts the waiter once its dependency listens', async ({ page, problems }) => {
    await startWaitingRunner(page, {
      list_runs: { ok: [{ project_id: `${APP}::r2` }] },
      // The page's own question, one wait pass not listening yet, then listening.
      list_ports: [
        { ok: [lease(`${APP}::r2`, 3000, false)] },
        { ok: [lease(`${APP}::r2`, 3000, false)] },
        { ok: [lease(`${APP}::r2`, 3000, true)] },
      ],
      start_project: { ok: lease(`${APP}::r1`, 3001, false) },
    });
    await page.reload();
    await expect(tabs(page)).toHaveText(['app · 2 npm run api', 'app · 1 npm run web']);
    await expect(screen(page)).toContainText('Waiting for npm run api to be ready…');
    await expect.poll(async () => (await hostCalls(page, 'start_project')).map((c) => c.args['projectId'])).toEqual([
      `${APP}::r1`,
    ]);
    await expect(status(page, 'app')).toHaveText('Running');
    await expect(tabs(page).locator('.running')).toHaveCount(2);
    expect(problems.list).toEqual([]);
  });

  test('says in the waiter\'s tab that it was not started when its dependency ended meanwhile', async ({
    page,
    problems,
  }) => {
    await startWaitingRunner(page, { list_runs: { ok: [] }, list_ports: { ok: [] } });
    await page.reload();
    await expect(tabs(page)).toHaveText(['app · 1 npm run web']);
    await expect(screen(page)).toContainText('Stopped waiting: npm run api is not running.');
    await page.waitForTimeout(500);
    expect(await hostCalls(page, 'start_project')).toEqual([]);
    await expect(status(page, 'app')).toHaveText('Stopped');
    expect(problems.list).toEqual([]);
  });
});

test.describe('a failed start says why where the user looks', () => {
  const cases: { name: string; replies: Record<string, { err: string }>; text: string }[] = [
    {
      name: 'the project folder is gone',
      replies: { open_shell: { err: 'No such file or directory (os error 2)' } },
      text: '[ng serve was not started: No such file or directory (os error 2)]',
    },
    {
      name: 'the back end refuses the command',
      replies: { start_project: { err: 'The command line is not finished' } },
      text: '[ng serve was not started: The command line is not finished]',
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ page, problems }) => {
      await installHost(page, {
        files: { 'workspaces.bin': storedList },
        replies: { ...quietReplies, start_project: { ok: lease(WEB, 4200, false) }, ...c.replies },
      });
      await page.goto('/');
      await page.getByRole('button', { name: 'Start web' }).click();
      await expect(page.locator('app-terminal-list').getByRole('tab', { name: 'web' })).toBeVisible();
      await expect(screen(page)).toContainText(c.text);
      await expect(status(page, 'web')).toHaveText('Stopped');
      // The same text is kept in the error log as well.
      expect(problems.list).toEqual([`console: ${Object.values(c.replies)[0].err}`]);
    });
  }

  test('a runner whose dependency ended stops waiting at once, and Start works again', async ({ page, problems }) => {
    await startWaitingRunner(page);
    await hostEmit(page, [['project-exited', { project_id: `${APP}::r2`, exit_code: 1 }]]);
    await expect(screen(page)).toContainText('Stopped waiting: npm run api ended with exit code 1.', { timeout: 2000 });
    await expect(status(page, 'app')).toHaveText('Failed');
    await page.getByRole('button', { name: 'Start app' }).click();
    await expect.poll(async () => (await hostCalls(page, 'start_project')).length, { timeout: 2000 }).toBe(2);
    expect(problems.list).toEqual([]);
  });
});
