// First paint of the dashboard in Chromium with a store of 50 workspaces of
// 40 projects each against one of a single workspace with one project, loaded
// in turn in the same run, behind a scripted host that answers at once.
// Prints the figures with their spread; it asserts nothing about time.
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { Page } from '@playwright/test';
import { installHost } from '../e2e/desktop-host';
import { ProjectType } from '../src/app/workspaces/workspace.model';
import { project } from '../src/testing/projects';
import { test } from '../e2e/fixtures';
import { webRoot } from '../e2e/static-server';

const WORKSPACES = 50;
const PROJECTS = 40;
const RUNS = 7;

function store(workspaces: number, projects: number) {
  const kinds = ['Angular', 'Node', 'Rust', 'Go', 'Flutter', 'SpringBoot', 'Java'];
  return Array.from({ length: workspaces }, (_, w) => ({
    id: `00000000-0000-4000-8000-${String(w).padStart(12, '0')}`,
    name: `Workspace ${w + 1}`,
    rootPath: `/srv/w${w}`,
    projects: Array.from({ length: projects }, (_, p) =>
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

function spread(values: number[], unit: string, digits = 0): string {
  const f = (v: number) => v.toFixed(digits);
  return `${f(median(values))} ${unit} (min ${f(Math.min(...values))}, max ${f(Math.max(...values))}, ${values.length} loads)`;
}

async function dashboardPage(page: Page, workspaces: number, projects: number): Promise<void> {
  await installHost(page, {
    files: { 'workspaces.bin': { workspaces_list: store(workspaces, projects) } },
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
  }, projects);
}

async function load(page: Page): Promise<{ shown: number; heap: number }> {
  await page.goto('/');
  await page.waitForFunction(() => (window as unknown as { __dashboardShown?: number }).__dashboardShown);
  return page.evaluate(() => ({
    shown: (window as unknown as { __dashboardShown: number }).__dashboardShown,
    heap: (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0,
  }));
}

test('dashboard with 50 workspaces of 40 projects against 1 of 1', async ({ page }) => {
  const small = await page.context().newPage();
  await dashboardPage(page, WORKSPACES, PROJECTS);
  await dashboardPage(small, 1, 1);
  const large = { shown: [] as number[], heap: [] as number[] };
  const peer = { shown: [] as number[], heap: [] as number[] };
  // One load of each warms the caches; then they take turns.
  for (let run = 0; run <= RUNS; run++) {
    for (const [target, into] of [[page, large], [small, peer]] as const) {
      const figures = await load(target);
      if (run === 0) continue;
      into.shown.push(figures.shown);
      into.heap.push(figures.heap);
    }
  }
  const bundle = initialBundleBytes();
  console.log(`dashboard shown after page start: 50 x 40 store ${spread(large.shown, 'ms')}; ` +
    `1 x 1 store ${spread(peer.shown, 'ms')}; ratio ${(median(large.shown) / median(peer.shown)).toFixed(2)} (goal <= 1.2)`);
  console.log(`JS heap after load: 50 x 40 store ${spread(large.heap.map((b) => b / 1048576), 'MB', 1)}; ` +
    `1 x 1 store ${spread(peer.heap.map((b) => b / 1048576), 'MB', 1)}`);
  console.log(`initial bundle before compression: ${(bundle.bytes / 1000).toFixed(1)} kB in ${bundle.files.join(', ')} (goal: under 400 kB)`);
});
