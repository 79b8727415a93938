import { test as base, expect, Page } from '@playwright/test';
import { RunningServer, startStaticServer } from './static-server';

export interface PageProblems {
  /** Content security policy violations and console errors seen by the page. */
  list: string[];
}

async function watchProblems(page: Page): Promise<PageProblems> {
  const problems: PageProblems = { list: [] };
  await page.exposeFunction('__reportViolation', (text: string) => problems.list.push(`policy: ${text}`));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      const report = (window as unknown as { __reportViolation(text: string): void }).__reportViolation;
      report(`${event.violatedDirective} blocked ${event.blockedURI || 'inline'} (${event.sourceFile}:${event.lineNumber})`);
    });
  });
  page.on('console', (message) => {
    if (message.type() === 'error') problems.list.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.list.push(`page error: ${error.message}`));
  return problems;
}

export const test = base.extend<{ problems: PageProblems }, { server: RunningServer }>({
  server: [
    async ({}, use) => {
      const server = await startStaticServer();
      await use(server);
      await server.close();
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ server }, use) => use(server.url),
  problems: async ({ page }, use) => use(await watchProblems(page)),
});

export { expect };
