import { expect, test } from './fixtures';

test.describe('the page', () => {
  test('loads in preview mode under the application policy without a violation', async ({ page, problems }) => {
    await page.goto('/');
    await expect(page).toHaveTitle('Quelto - Workspace manager');
    // The second inline script ran: the style sheet applies to the screen.
    await expect(page.locator('#quelto-styles')).toHaveAttribute('media', 'all');
    const fontFamily = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    expect(fontFamily).toContain('Inter');
    // Loading the face, rather than asking whether it happens to be loaded yet,
    // shows the policy lets the font through without racing the page.
    expect(await page.evaluate(async () => (await document.fonts.load('16px Inter')).length)).toBeGreaterThan(0);
    expect(await page.evaluate(() => '__QUELTO__' in window)).toBe(false);
    expect(problems.list).toEqual([]);
  });

  test('the early script applies a stored light theme before the app starts', async ({ page, problems }) => {
    await page.goto('/');
    await page.evaluate(() => localStorage.setItem('quelto-theme', 'light'));
    await page.route('**/main-*.js', (route) => route.abort());
    await page.reload();
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
    expect(problems.list.filter((p) => p.startsWith('policy:'))).toEqual([]);
  });

  test('the sample drawn behind the page after start-up is out of reach', async ({ page }) => {
    await page.goto('/');
    // Caught while it is drawn: its link must not take the focus.
    const reached = await page.waitForFunction(
      () => {
        const link = [...document.querySelectorAll<HTMLElement>('body > div a[href]')].find(
          (a) => a.closest('.markdown-body') !== null,
        );
        if (!link) return null;
        link.focus();
        return { focused: document.activeElement === link, inert: link.closest('[inert]') !== null };
      },
      undefined,
      { polling: 'raf', timeout: 15_000 },
    );
    expect(await reached.jsonValue()).toEqual({ focused: false, inert: true });
  });

  test('serves the page for unknown paths', async ({ request }) => {
    const reply = await request.get('/no/such/route');
    expect(reply.headers()['content-security-policy']).toContain("script-src 'self' 'sha256-");
    expect(await reply.text()).toContain('<app-root>');
  });
});
