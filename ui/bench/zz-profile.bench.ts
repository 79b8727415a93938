import { installHost } from '../e2e/desktop-host';
import { ProjectType } from '../src/app/workspaces/workspace.model';
import { project } from '../src/testing/projects';
import { test } from '../e2e/fixtures';

function bigStore() {
  const kinds = ['Angular', 'Node', 'Rust', 'Go', 'Flutter', 'SpringBoot', 'Java'];
  return Array.from({ length: 50 }, (_, w) => ({
    id: `00000000-0000-4000-8000-${String(w).padStart(12, '0')}`, name: `Workspace ${w + 1}`, rootPath: `/srv/w${w}`,
    projects: Array.from({ length: 40 }, (_, p) => project({ id: `project-${p}`, path: `/srv/w${w}/project-${p}`,
      project_type: kinds[p % kinds.length] as ProjectType, git: { dirty: p % 3 === 0, ahead: p % 2, behind: 0 } })),
    createdAt: '2025-01-01T00:00:00.000Z', icon: { kind: 'lucide', name: 'box' },
  }));
}

test('profile', async ({ page }) => {
  await installHost(page, { files: { 'workspaces.bin': { workspaces_list: bigStore() } },
    replies: { read_project_git: { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } } } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await page.goto('/');
  await page.waitForSelector('.project-table tbody tr');
  await cdp.send('Profiler.start');
  for (let i = 0; i < 5; i++) { await page.reload(); await page.waitForFunction(() => document.querySelectorAll('.project-table tbody tr').length >= 40); await page.waitForTimeout(300); }
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map<string, number>();
  const dt = new Map<number, number>();
  profile.samples!.forEach((id, i) => dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas![i] ?? 0)));
  for (const n of profile.nodes) {
    const f = n.callFrame; const key = `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}:${f.columnNumber}`;
    self.set(key, (self.get(key) ?? 0) + (dt.get(n.id) ?? 0));
  }
  console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 40).map(([k, v]) => `${(v / 1000).toFixed(1)}ms ${k}`).join('\n'));
});
