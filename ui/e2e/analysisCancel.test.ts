/**
 * The analysis in its worker as the new-review page runs it: a long analysis can be cancelled, the page
 * keeps drawing meanwhile, and the next file is analysed as usual.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { docx, documentXml, para, rawZip } from '../intake/testing/docxBuilder';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { watchFrames } from './frameGaps';

let session: AppSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

/** Just under the paragraph limit: a document that takes the worker a while. */
function longDocument(): Uint8Array {
  const body = para('这是一个用于取消测试的普通段落，内容足够长。').repeat(190_000);
  return rawZip([{ name: 'word/document.xml', data: new TextEncoder().encode(documentXml(body)), deflate: true }]);
}

describe('a long analysis', () => {
  it('is cancelled with 取消: the page returns empty, without a message, and takes the next file', async () => {
    const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
    await page.goto(session.server.url);
    const intake = new IntakePage(page);
    await intake.open();
    // The longest gap between frames while the worker reads, measured in the page.
    const longestGap = await watchFrames(page);

    await intake.choose('long.docx', longDocument());
    await page.getByRole('button', { name: '取消' }).click();
    await intake.settled();
    expect(await intake.zoneState()).toBe('empty');
    await expect(page.getByRole('alert').count()).resolves.toBe(0);
    await expect(page.getByRole('button', { name: '开始评审' }).isDisabled()).resolves.toBe(true);
    console.log(`longest frame gap while the worker read: ${await longestGap()} ms`);

    await intake.choose('thesis.docx', await docx(para('数字平台时代的新闻消费研究') + para('第一章 绪论')));
    await intake.settled();
    expect(await intake.zoneState()).toBe('analysed');
    await context.close();
  }, 120_000);
});
