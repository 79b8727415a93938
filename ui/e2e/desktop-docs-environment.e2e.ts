import { docsApp, hostCalls, installHost, projectDocs, renderedMarkdown, workStore } from './desktop-host';
import { Project } from '../src/app/workspaces/workspace.model';
import { expect, test } from './fixtures';

const hostile = '<img src=x onerror="window.__injected=1">';

const app = (): Project => docsApp({ readme: true, changelog: true });
const storedList = workStore([app()]);

test.describe('documents and environment files with a scripted host', () => {
  test('a hostile README is sanitised, its links go to the opener, a failed read shows a fixed text', async ({
    page,
    problems,
  }) => {
    const readme = `# Hello\n\n<script>window.__injected = 2</script>\n\n${hostile}\n\n<style>body { display: none }</style>\n\n[site](https://example.com/)`;
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: { err: 'no repository' },
        read_project_doc: [...projectDocs(readme), { err: 'No changelog for /srv/work/app' }],
        render_markdown: renderedMarkdown(readme),
        'plugin:opener|open_url': { ok: null },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Open docs for app' }).click();
    const panel = page.locator('app-doc-panel');
    await expect(panel.getByRole('heading', { name: 'Hello' })).toBeVisible();
    await expect(panel.locator('script, style')).toHaveCount(0);
    await expect(panel.locator('img')).not.toHaveAttribute('onerror');
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    await expect(page.locator('body')).toBeVisible();
    await panel.getByRole('link', { name: 'site' }).click();
    await expect.poll(async () => (await hostCalls(page, 'plugin:opener|open_url')).map((c) => c.args)).toEqual([
      { url: 'https://example.com/' },
    ]);
    await panel.getByRole('tab', { name: 'Changelog' }).click();
    await expect(panel.getByRole('alert')).toHaveText('Could not read the document');
    expect((await hostCalls(page, 'read_project_doc')).map((c) => c.args)).toEqual([
      { path: '/srv/work/app', kind: 'readme' },
      { path: '/srv/work/app', kind: 'changelog' },
    ]);
    // The sanitiser parses the text in an inert document; the browser still
    // reports the handler it refused there. Nothing ran (see __injected).
    const refusedHandler = /inline event handler|script-src-attr blocked inline/;
    expect(problems.list.filter((problem) => !refusedHandler.test(problem))).toEqual([]);
  });

  test("a README's pictures stand in the line of their paragraph, as a row of badges does", async ({ page, problems }) => {
    const readme = 'Badges: ![build](build.svg) ![cover](cover.svg) and text';
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: { err: 'no repository' },
        read_project_doc: projectDocs(readme),
        render_markdown: { ok: '<p>Badges: <img alt="build" width="40" height="14"> <img alt="cover" width="40" height="14"> and text</p>\n' },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Open docs for app' }).click();
    const paragraph = page.locator('app-doc-panel .doc-body p');
    await expect(paragraph).toContainText('and text');
    // One line: every box of text and picture crosses the same height.
    const oneLine = await paragraph.evaluate((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const boxes = [...range.getClientRects()].filter((box) => box.width > 0);
      return Math.max(...boxes.map((box) => box.top)) < Math.min(...boxes.map((box) => box.bottom));
    });
    expect(oneLine).toBe(true);
    expect(problems.list).toEqual([]);
  });

  test('a YAML row edits its own list item and document', async ({ page, problems }) => {
    const spring = { ...app(), project_type: 'SpringBoot' as const };
    const path = 'src/main/resources/application.yml';
    const routes = 'spring.cloud.gateway.routes';
    const yaml = (second: string, port: [string, string][]) => ({
      path,
      format: 'yaml',
      label: 'Default',
      variables: [
        [`${routes}[0].id`, 'vets'],
        [`${routes}[0].uri`, 'lb://vets'],
        [`${routes}[1].id`, 'visits'],
        [`${routes}[1].uri`, second],
        ['server.port', '8080'],
        ...port,
      ].map(([key, value]) => ({ key, value })),
    });
    const docker: [string, string][] = [['[docker] server.port', '8081']];
    await installHost(page, {
      files: { 'workspaces.bin': { workspaces_list: [{ ...storedList.workspaces_list[0], projects: [spring] }] } },
      replies: {
        read_project_git: { err: 'no repository' },
        list_project_env: { ok: [yaml('lb://visits', docker)] },
        save_project_env: { ok: yaml('lb://visits-v2', docker) },
        delete_project_env: { ok: yaml('lb://visits-v2', []) },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Environment for app' }).click();
    const env = page.getByRole('dialog', { name: 'Environment' });
    const label = (key: string) => page.getByLabel(`${key} value`, { exact: true });
    const field = (key: string) => env.locator(label(key));
    const row = (key: string) => env.locator('.env-row', { has: label(key) });

    await field(`${routes}[1].uri`).fill('lb://visits-v2');
    // The first item's row keeps its own value and stays unsaved.
    await expect(field(`${routes}[0].uri`)).toHaveValue('lb://vets');
    await expect(row(`${routes}[0].uri`).getByRole('button', { name: 'Save' })).toBeDisabled();
    await row(`${routes}[1].uri`).getByRole('button', { name: 'Save' }).click();
    await expect(row(`${routes}[1].uri`).getByRole('button', { name: 'Save' })).toBeDisabled();
    await expect(field(`${routes}[1].uri`)).toHaveValue('lb://visits-v2');

    await row('[docker] server.port').getByRole('button', { name: 'Delete' }).click();
    await expect(field('[docker] server.port')).toHaveCount(0);
    await expect(field('server.port')).toHaveValue('8080');
    const sent = async (cmd: string) => (await hostCalls(page, cmd)).map((c) => [c.args['file'], c.args['key']]);
    expect(await sent('save_project_env')).toEqual([[path, `${routes}[1].uri`]]);
    expect(await sent('delete_project_env')).toEqual([[path, '[docker] server.port']]);
    expect(problems.list).toEqual([]);
  });

  test('environment texts from files show as text; back-end refusals show fixed texts', async ({ page, problems }) => {
    const file = { path: '.env', format: 'dotenv', label: hostile, variables: [{ key: 'A', value: hostile }] };
    await installHost(page, {
      files: { 'workspaces.bin': storedList },
      replies: {
        read_project_git: { err: 'no repository' },
        list_project_env: { ok: [file] },
        save_project_env: { err: 'Could not parse .env' },
      },
    });
    await page.goto('/');
    await page.getByRole('button', { name: 'Environment for app' }).click();
    const env = page.getByRole('dialog', { name: 'Environment' });
    await expect(env.locator('.env-file-head strong')).toHaveText(hostile);
    await expect(env.getByLabel('A value')).toHaveValue(hostile);
    await expect(env.locator('img')).toHaveCount(0);
    await env.getByLabel('A value').fill('changed');
    await env.getByRole('button', { name: 'Save' }).click();
    await expect(env.getByRole('alert')).toHaveText('Could not save the variable');
    await expect(env.getByLabel('A value')).toHaveValue('changed');
    expect((await hostCalls(page, 'save_project_env')).map((c) => c.args)).toEqual([
      { path: '/srv/work/app', projectType: 'Node', file: '.env', key: 'A', value: 'changed' },
    ]);
    expect(problems.list).toEqual([]);
  });
});
