/**
 * A review in Chromium against the real review service on its fixed address: a thesis dropped on the
 * new-review page comes back as a paper whose findings quote the thesis itself.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { openReviewWindow } from './reviewPages';
import { startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';
import { longSentence, thesisChapter, thesisDocx, thesisTitle } from './thesisDocx';
import { DetailPageObject } from './viewsPages';

const serviceOrigin = 'http://127.0.0.1:8788';

let service: ReviewServiceProcess;
let session: AppSession;
beforeAll(async () => {
  [service, session] = await Promise.all([startReviewService(8788), startSession()]);
});
afterAll(async () => {
  await session?.close();
  await service?.stop();
});

/** Every text the toast showed, however briefly, and the page's exchanges with the review service. */
async function watch(page: Page) {
  const traffic: string[] = [];
  const failedRequests: string[] = [];
  const fallbacks: string[] = [];
  page.on('request', (r) => {
    if (r.url().startsWith(serviceOrigin)) traffic.push(`${r.method()} ${new URL(r.url()).pathname}`);
  });
  page.on('requestfailed', (r) => {
    if (r.url().startsWith(serviceOrigin)) failedRequests.push(`${r.method()} ${r.url()}: ${r.failure()?.errorText}`);
  });
  page.on('console', (m) => {
    if (m.text().startsWith('[review] remote failed:')) fallbacks.push(m.text());
  });
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { toastsSeen: string[] }).toastsSeen = seen;
    const toast = document.querySelector('.toast')!;
    new MutationObserver(() => {
      const text = toast.textContent ?? '';
      if (text !== '' && seen.at(-1) !== text) seen.push(text);
    }).observe(toast, { childList: true, characterData: true, subtree: true });
  });
  const toasts = () => page.evaluate(() => (window as unknown as { toastsSeen: string[] }).toastsSeen);
  return { traffic, failedRequests, fallbacks, toasts };
}

/** Opens issue after issue in the drawer until one quotes `passage`; returns where the drawer places it. */
async function findingQuoting(detail: DetailPageObject, passage: string): Promise<string | undefined> {
  const rows = await detail.issueRows.count();
  for (let k = 0; k < rows; k++) {
    await detail.issueRows.nth(k).click();
    await detail.drawer.locator('.dw-quote').waitFor();
    const quote = await detail.drawer.locator('.dw-quote').textContent();
    const where = await detail.drawer.locator('.dw-where').textContent();
    await detail.drawerButton('关闭').click();
    if (quote === passage) return where ?? '';
  }
  return undefined;
}

describe('a review by the real service', () => {
  it('opens the dropped thesis with the service score and a finding that quotes its long sentence', async () => {
    const { context, page } = await openReviewWindow(session);
    const seen = await watch(page);

    const intake = new IntakePage(page);
    await intake.open();
    expect(await intake.dropFiles([{ name: '论文.docx', bytes: await thesisDocx() }])).toBe(true);
    await intake.settled();
    const start = page.getByRole('button', { name: '开始评审' });
    expect(await start.isEnabled()).toBe(true);
    await start.click();

    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    await page.getByRole('heading', { name: thesisTitle }).waitFor();
    expect(seen.fallbacks).toEqual([]);
    expect(seen.failedRequests).toEqual([]);
    // The new-review page asks for the service's health to show its estimate; the review itself is one
    // submission followed by polls of that job.
    const review = seen.traffic.filter((line) => line !== 'GET /v1/health');
    expect(review[0]).toBe('POST /v1/reviews');
    expect(review.slice(1).every((line) => /^GET \/v1\/reviews\/[^/]+$/.test(line))).toBe(true);

    const detail = new DetailPageObject(page);
    const score = await detail.scoreCard.locator('.big').textContent();
    // 72 is the local simulation's score.
    expect(score).not.toBe('72');
    const toasts = await seen.toasts();
    expect(toasts.filter((t) => t.includes('本地模拟'))).toEqual([]);
    expect(toasts.filter((t) => t.startsWith('评审完成'))).toEqual([
      expect.stringMatching(new RegExp(`^评审完成：${score!.replace('.', '\\.')} 分 · [1-9]\\d* 条问题$`)),
    ]);

    // The structure shown is the service's reading: three chapters (the file styles the reference list's
    // heading as a fourth level-1 heading, which is no chapter) and the list's three entries.
    expect(await page.locator('.detail-h .meta').innerText()).toMatch(/ · 3 章 · 3 条文献 · /);

    await detail.tab('问题').click();
    expect(await findingQuoting(detail, longSentence)).toMatch(
      new RegExp(`^${thesisChapter} · 第 \\d+ 段 · 结构润色$`),
    );
    await context.close();
  });
});
