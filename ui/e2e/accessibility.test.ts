import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type AppSession } from './harness';
import { openApp } from './viewsPages';
import { describeViolations, mainPages, namingRules, runAxe, symbolOnlyNames } from './a11yPages';

let session: AppSession;
const nowhere = 'http://127.0.0.1:9/';

beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session.close();
});

async function openInTheme(theme: string) {
  return openApp(session, nowhere, {
    initScript: (id) => localStorage.setItem('inkwren.theme', id),
    initArg: theme,
  });
}

describe('accessibility of the main pages', () => {
  it('breaks no WCAG 2.1 A/AA rule on any page in the high-contrast theme', async () => {
    const { context, page } = await openInTheme('contrast');
    const found: string[] = [];
    for (const surface of mainPages) {
      await surface.open(page);
      found.push(...describeViolations(surface.name, await runAxe(page)));
    }
    expect(found).toEqual([]);
    await context.close();
  }, 180_000);

  it.each(['paper', 'celadon', 'amber', 'ink'])(
    'leaves no control without a name in the %s theme',
    async (theme) => {
      const { context, page } = await openInTheme(theme);
      const found: string[] = [];
      for (const surface of mainPages) {
        await surface.open(page);
        found.push(...describeViolations(surface.name, await runAxe(page, [...namingRules])));
        found.push(...(await symbolOnlyNames(page, surface.name)));
      }
      expect(found).toEqual([]);
      await context.close();
    },
    180_000,
  );
});

describe('focus', () => {
  it.each(['paper', 'contrast'])(
    'draws a visible focus ring on every control reached by Tab in the %s theme',
    async (theme) => {
      const { context, page } = await openInTheme(theme);
      const unmarked: string[] = [];
      for (const surface of [mainPages[0], mainPages[1], mainPages[2]]) {
        await surface.open(page);
        await page
          .locator('main, .main')
          .first()
          .focus()
          .catch(() => undefined);
        for (let i = 0; i < 25; i++) {
          await page.keyboard.press('Tab');
          const seen = await page.evaluate(() => {
            const el = document.activeElement as HTMLElement | null;
            if (!el || el === document.body) return null;
            const own = getComputedStyle(el);
            const ring = own.outlineStyle !== 'none' && parseFloat(own.outlineWidth) >= 2;
            const within = el.parentElement ? getComputedStyle(el.parentElement).outlineStyle !== 'none' : false;
            return {
              ring: ring || within,
              what: `${el.tagName.toLowerCase()}.${el.className} ${el.textContent?.slice(0, 20) ?? ''}`,
            };
          });
          if (seen && !seen.ring) unmarked.push(`${surface.name}: ${seen.what}`);
        }
      }
      expect([...new Set(unmarked)]).toEqual([]);
      await context.close();
    },
    120_000,
  );
});

describe('following the desktop', () => {
  it('starts in the high-contrast theme when the desktop asks for more contrast, until the user picks one', async () => {
    const context = await session.browser.newContext({ contrast: 'more', viewport: { width: 1280, height: 900 } });
    await context.addInitScript(
      (text) => localStorage.setItem('inkwren.server', text),
      JSON.stringify({ baseUrl: nowhere, channel: 'stable' }),
    );
    const page = await context.newPage();
    await page.goto(session.server.url);
    await page.locator('aside.side').waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('contrast');
    expect(await page.evaluate(() => localStorage.getItem('inkwren.theme'))).toBeNull();

    await page.locator('aside.side .nav-item', { hasText: '设置' }).click();
    await page.locator('.set-nav button', { hasText: '外观' }).click();
    await page.locator('.theme-card', { hasText: '纸白' }).click();
    await page.reload();
    await page.locator('aside.side').waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('paper');
    await context.close();
  });
});
