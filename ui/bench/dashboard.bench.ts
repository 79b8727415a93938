// First paint of the dashboard in Chromium with a store of 50 workspaces of
// 40 projects each, behind a scripted host that answers at once. Prints the
// figures; it asserts nothing about time.
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { installHost } from '../e2e/desktop-host';
import { ProjectType } from '../src/app/workspaces/workspace.model';
import { project } from '../src/testing/projects';
import { test } from '../e2e/fixtures';
import { webRoot } from '../e2e/static-server';

const WORKSPACES = 50;
const PROJECTS = 40;
const RUNS = 7;

function bigStore() {
  const kinds = ['Angular', 'Node', 'Rust', 'Go', 'Flutter', 'SpringBoot', 'Java'];
  return Array.from({ length: WORKSPACES }, (_, w) => ({
    id: `00000000-0000-4000-8000-${String(w).padStart(12, '0')}`,
    name: `Workspace ${w + 1}`,
    rootPath: `/srv/w${w}`,
    projects: Array.from({ length: PROJECTS }, (_, p) =>
      project({
        id: `project-${p}`,
        path: `/srv/w${w}/project-${p}`,
        project_type: kinds[p % kinds.length] as ProjectType,
        git: { dirty: p % 3 === 0, ahead: p % 2, behind: 0 },
      }),
    ),
    createdAt: '2025-01-01T00:00:00.000Z',
    icon: { kind: 'lucide', name: 'box' },
  }));
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** The files the page loads before the app runs: its scripts, preloads and style sheet. */
function initialBundleBytes(): { bytes: number; files: string[] } {
  const html = readFileSync(path.join(webRoot, 'index.html'), 'utf8');
  const files = [...html.matchAll(/(?:src|href)="([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  const unique = [...new Set(files)];
  return { bytes: unique.reduce((sum, file) => sum + statSync(path.join(webRoot, file)).size, 0), files: unique };
}

test('dashboard with 50 workspaces of 40 projects', async ({ page }) => {
  await installHost(page, {
    files: { 'workspaces.bin': { workspaces_list: bigStore() } },
    replies: { read_project_git: { ok: { branch: 'main', status: { dirty: false, ahead: 0, behind: 0 } } } },
  });
  await page.addInitScript((rows: number) => {
    const marks = window as unknown as { __dashboardShown?: number };
    new MutationObserver((_, observer) => {
      if (document.querySelectorAll('.project-table tbody tr').length >= rows) {
        observer.disconnect();
        // The frame after the rows are in the document is the one that shows them.
        requestAnimationFrame(() => setTimeout(() => (marks.__dashboardShown = performance.now())));
      }
    }).observe(document, { childList: true, subtree: true });
  }, PROJECTS);

  const shown: number[] = [];
  const heap: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await page.goto('/');
    await page.waitForFunction(() => (window as unknown as { __dashboardShown?: number }).__dashboardShown);
    shown.push(await page.evaluate(() => (window as unknown as { __dashboardShown: number }).__dashboardShown));
    heap.push(
      await page.evaluate(() => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0),
    );
  }
  const bundle = initialBundleBytes();
  console.log(`dashboard shown after page start: median ${median(shown).toFixed(0)} ms, ` +
    `min ${Math.min(...shown).toFixed(0)} ms, max ${Math.max(...shown).toFixed(0)} ms over ${RUNS} loads (goal: 500 ms)`);
  console.log(`JS heap after load: median ${(median(heap) / 1048576).toFixed(1)} MB`);
  console.log(`initial bundle before compression: ${(bundle.bytes / 1000).toFixed(1)} kB in ${bundle.files.join(', ')} (goal: under 400 kB)`);
});
