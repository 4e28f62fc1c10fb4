import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type AppSession } from './harness';

let session: AppSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

describe('entry document', () => {
  it('renders the interface into root from any path', async () => {
    const { context, page } = await session.open();
    for (const path of ['', 'some/unknown/path']) {
      await page.goto(session.server.url + path);
      await page.waitForSelector('#root > *');
      expect(await page.title()).toBe('inkwren');
      expect(await page.getAttribute('html', 'lang')).toBe('zh-CN');
    }
    await context.close();
  });
});
