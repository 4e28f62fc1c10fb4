// A review the service answered but did not finish must end as an error, never as a
// sample result passed off as a review; only a service out of reach falls back.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { docx, para } from '../intake/testing/docxBuilder';
import { startFakeReviewService, type FakeReviewService, type Reply } from '../review/testing/fakeReviewService';
import { startSession, type AppSession } from './harness';
import { NewReviewPageObject, openReviewWindow, WorkbenchPageObject } from './reviewPages';

const title = '县域短视频新闻消费调查';

function thesis(): Promise<Uint8Array> {
  return docx(
    [para(title), para('第一章 绪论', { style: 'Heading1' }), para('本文调查县域青年的短视频新闻消费。')].join(''),
  );
}

const accepted: Reply = { status: 202, body: { id: 'job-1', etaMs: 1000 } };
const issue = (severity: unknown) => ({
  id: 'f-1',
  severity,
  title: '长句',
  location: { chapter: '第一章 绪论', paragraph: 2, quote: '本文调查' },
  evidence: { clause: '句长' },
  suggestion: { advice: '拆句', rewrite: null },
  report: 'polish',
});
const result = (overrides: Record<string, unknown>) => ({
  score: 90,
  issues: [issue('P2')],
  dimensions: [{ name: '写作规范', score: 19.5 }],
  bandLabel: '良好（CSSCI）',
  meta: {},
  dropped: [],
  ...overrides,
});
const done = (body: unknown): Reply => ({ status: 200, body: { status: 'done', progress: 100, result: body } });

let session: AppSession;
let service: FakeReviewService;
beforeAll(async () => {
  session = await startSession();
  service = await startFakeReviewService();
});
afterAll(async () => {
  await service?.close();
  await session?.close();
});
beforeEach(async () => {
  await service.reset();
});

describe('a review the service does not finish', () => {
  it.each<[string, () => void, string]>([
    [
      'a 422 refusal with a message',
      () => service.answerSubmissions({ status: 422, body: { message: '未知的评审包 review-zz' } }),
      '未知的评审包 review-zz',
    ],
    ['a 500 refusal with an empty body', () => service.answerSubmissions({ status: 500 }), 'HTTP 500'],
    [
      'a failed job',
      () => {
        service.answerSubmissions(accepted);
        service.answerStatus('job-1', {
          status: 200,
          body: { status: 'failed', error: { message: '评审出错：规则异常' } },
        });
      },
      '评审出错：规则异常',
    ],
    [
      'a canceled job',
      () => {
        service.answerSubmissions(accepted);
        service.answerStatus('job-1', { status: 200, body: { status: 'canceled' } });
      },
      '评审失败',
    ],
    [
      'a result without issues',
      () => {
        service.answerSubmissions(accepted);
        service.answerStatus('job-1', done(result({ issues: undefined })));
      },
      '评审结果不完整',
    ],
    [
      'a malformed severity',
      () => {
        service.answerSubmissions(accepted);
        service.answerStatus('job-1', done(result({ issues: [issue('严重')] })));
      },
      '评审结果不完整',
    ],
    [
      'a NaN score',
      () => {
        service.answerSubmissions(accepted);
        service.answerStatus('job-1', {
          status: 200,
          body: '{"status":"done","progress":100,"result":{"score":NaN}}',
        });
      },
      'Unexpected token',
    ],
  ])('%s ends with the message and a retry, no paper and no simulation', async (_case, arrange, message) => {
    arrange();
    const { context, page } = await openReviewWindow(session);
    const paperCount = await page.locator('aside.side').innerText();

    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose('调查.docx', await thesis());
    await intake.startButton.click();

    const wb = new WorkbenchPageObject(page);
    const card = wb.taskCard.filter({ hasText: '评审失败' });
    await card.waitFor();
    expect(await card.locator('.task-error').innerText()).toContain(message);
    expect(await wb.toast.innerText()).toContain(`评审失败：${message}`);
    await expect(card.getByRole('button', { name: '重试' }).isVisible()).resolves.toBe(true);
    expect(await page.locator('aside.side').innerText()).toBe(paperCount);
    expect(await wb.rowTexts(wb.recent)).not.toContain(expect.stringContaining(title));
    expect(service.unexpected).toEqual([]);
    await context.close();
  });

  it('a retry that the service accepts replaces the failure with the review', async () => {
    service.answerSubmissions({ status: 503, body: { message: '评审队列已满' } }, accepted);
    service.answerStatus('job-1', done(result({})));
    const { context, page } = await openReviewWindow(session);
    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose('调查.docx', await thesis());
    await intake.startButton.click();
    const wb = new WorkbenchPageObject(page);
    await wb.taskCard.getByRole('button', { name: '重试' }).click();
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    expect(await page.locator('.score-card .big').innerText()).toBe('90');
    expect(await page.locator('.score-card .badge').innerText()).toBe('规范性 良好（CSSCI）');
    await context.close();
  });
});

describe('a service out of reach', () => {
  it('falls back to the simulation and says so', async () => {
    const { context, page } = await openReviewWindow(session, { fakeClock: true });
    await page.route('http://127.0.0.1:8788/**', (route) => route.abort('connectionrefused'));
    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose('调查.docx', await thesis());
    await intake.startButton.click();
    const wb = new WorkbenchPageObject(page);
    // The simulated result is made at once and says it is no review of this paper.
    await wb.toast.filter({ hasText: '已生成模拟结果：示例问题，不是对本文的评审' }).waitFor();
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    await context.close();
  });
});
