import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { docx, para } from '../intake/testing/docxBuilder';
import { startFakeReviewService } from '../review/testing/fakeReviewService';
import { startSession, type AppSession } from './harness';
import { colourOf, NewReviewPageObject, openReviewWindow, WorkbenchPageObject } from './reviewPages';

const p1 = '短视频平台算法推荐对新闻消费行为的影响研究';

let session: AppSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

describe('workbench', () => {
  it('shows the sample library: banner on p1, figures in their colours, to-do and recent rows', async () => {
    const { context, page } = await openReviewWindow(session);
    const wb = new WorkbenchPageObject(page);
    await wb.heading.waitFor();

    expect(await wb.headLine.innerText()).toBe('示例论文：3 篇论文待改，其中 4 条 P0 必须处理。');
    expect(await wb.banner.locator('.wb-c-title').innerText()).toBe(p1);
    expect(await wb.banner.locator('.wb-c-meta').innerText()).toBe('72 分 · 8 条待改（P0 4 条）· 示例论文');
    expect(await wb.banner.locator('.wb-c-score').innerText()).toBe('72');
    expect(await wb.figureTexts()).toEqual([
      ['▤ 待改论文', '3篇', '共 13 条待办'],
      ['● P0 必须改', '4条', '影响能否达标的硬伤'],
      ['↗ 本周提分', '+4', '改后复审对比'],
    ]);
    expect(await colourOf(wb.figures.nth(1).locator('.v'))).toBe('rgb(217, 45, 32)');
    expect(await colourOf(wb.figures.nth(2).locator('.v'))).toBe('rgb(2, 122, 72)');
    // The samples' times are made up: their rows say they are samples instead.
    expect(await wb.rowTexts(wb.todo)).toEqual([
      `${p1} 新闻传播学 · 复审 · 示例 P0 4·8 条 72 分`,
      '县级融媒体中心的在地化实践与困境 新闻传播学 · 初检 · 示例 P0 0·3 条 81 分',
      '社交媒体情绪传播机制研究综述 新闻传播学 · 初检 · 示例 P0 0·2 条 88 分',
    ]);
    expect(await wb.rowTexts(wb.recent)).toEqual([
      `${p1}示例 v2 72`,
      '县级融媒体中心的在地化实践与困境示例 v1 81',
      '社交媒体情绪传播机制研究综述示例 v1 88',
    ]);
    await expect(wb.taskCard.count()).resolves.toBe(0);
    await page.screenshot({ path: '/tmp/review-workbench.png', fullPage: true });

    await wb.recent.locator('.todo-row').nth(2).click();
    await page.getByText('社交媒体情绪传播机制研究综述').first().waitFor();
    expect(await page.locator('.crumb').innerText()).toBe('论文详情');
    await context.close();
  });

  it('offers no quick re-review on a sample: the marks give an estimate on the versions tab, never a version', async () => {
    const { context, page } = await openReviewWindow(session, { fakeClock: true });
    const wb = new WorkbenchPageObject(page);
    await wb.banner.getByRole('button', { name: '继续修改' }).click();
    await page.locator('.detail-h h2', { hasText: p1 }).waitFor();
    // A re-review is the review of the revised document, which a sample does not take.
    expect(await page.getByRole('button', { name: /^复审/ }).count()).toBe(0);
    await page.getByRole('tab', { name: /版本/ }).click();
    expect(await page.getByTestId('marks-estimate').innerText()).toBe(
      '按标记估算：约 74 分（已标记改好 1 条；仅为估算，不是评审结果）',
    );
    await page.clock.runFor(30_000);
    expect(await page.locator('.tl-item').count()).toBe(2);
    await wb.open();
    expect(await wb.taskCard.count()).toBe(0);
    await context.close();
  });
});

const uploadTitle = '短视频推荐与青年新闻消费研究';

function smallDocx(): Promise<Uint8Array> {
  return docx(
    [
      para(uploadTitle),
      para('第一章 绪论', { style: 'Heading1' }),
      para('本文讨论算法推荐对青年新闻消费的影响。'),
      para('参考文献', { style: 'Heading1' }),
      para('[1] 王五. 新闻消费的测量维度[J]. 国际新闻界, 2023.'),
    ].join(''),
  );
}

describe('starting a review from the new-review page', () => {
  it('falls back to a marked simulation without a service and leaves it out of every workbench figure', async () => {
    const { context, page } = await openReviewWindow(session, { fakeClock: true });
    await page.route('http://127.0.0.1:8788/**', (route) => route.abort('connectionrefused'));
    const consoleLines: string[] = [];
    page.on('console', (message) => consoleLines.push(message.text()));

    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose('论文.docx', await smallDocx());
    await intake.startButton.click();

    // No invented progress: the simulated paper opens at once, marked as such.
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    await page.getByRole('heading', { name: uploadTitle }).waitFor();
    const wb = new WorkbenchPageObject(page);
    expect(await wb.toast.innerText()).toContain('已生成模拟结果：示例问题，不是对本文的评审');
    expect(consoleLines.filter((line) => line.startsWith('[review] remote failed:'))).toHaveLength(1);
    expect(await page.locator('.detail-h .sim-mark').innerText()).toBe('模拟结果');
    expect(await page.locator('.sim-notice').innerText()).toContain('下列问题是示例问题');
    // The service does not answer: there is nothing to re-review with yet.
    expect(await page.getByRole('button', { name: '用评审服务重新评审' }).count()).toBe(0);

    // The user's only paper is simulated: no figure counts it, nothing continues from it.
    await wb.open();
    expect(await wb.headLine.innerText()).toBe('你有 0 篇论文待改，其中 0 条 P0 必须处理。');
    expect(await wb.banner.count()).toBe(0);
    expect(await wb.figureTexts()).toEqual([
      ['▤ 待改论文', '0篇', '共 0 条待办'],
      ['● P0 必须改', '0条', '影响能否达标的硬伤'],
      ['↗ 本周提分', '0', '改后复审对比'],
    ]);
    expect(await wb.rowTexts(wb.todo)).toEqual([]);
    expect(await wb.rowTexts(wb.recent)).toEqual([`${uploadTitle}模拟结果 刚刚 · v1 —`]);
    expect(await wb.taskCard.count()).toBe(0);
    await context.close();
  });

  it('raises a desktop notification when a review ends, and none once 检测完成提醒 is switched off', async () => {
    const service = await startFakeReviewService();
    try {
      const done = {
        status: 200,
        body: {
          status: 'done',
          progress: 100,
          result: {
            score: 90,
            issues: [
              {
                id: 's-1',
                severity: 'P2',
                title: '服务发现的问题',
                location: { chapter: null, paragraph: 1, quote: '原文' },
                evidence: { clause: '规范' },
                suggestion: { advice: '改法', rewrite: null },
                report: 'polish',
              },
            ],
            dimensions: [{ name: '选题价值', score: 18 }],
            bandLabel: '优秀',
            meta: { skillName: '期刊评审' },
            dropped: [],
          },
        },
      };
      service.answerSubmissions(
        { status: 201, body: { id: 'n1', etaMs: 1000 } },
        { status: 201, body: { id: 'n2', etaMs: 1000 } },
      );
      service.answerStatusAlways('n1', done);
      service.answerStatusAlways('n2', done);
      const { context, page } = await openReviewWindow(session);
      // The engine's notifications, granted and recorded.
      await page.evaluate(() => {
        const notes: string[] = [];
        (window as unknown as { notes: string[] }).notes = notes;
        class Recorded {
          static permission = 'granted';
          static requestPermission = () => Promise.resolve('granted');
          constructor(title: string) {
            notes.push(title);
          }
        }
        Object.defineProperty(window, 'Notification', { value: Recorded, configurable: true });
      });
      const notes = () => page.evaluate(() => (window as unknown as { notes: string[] }).notes.slice());
      const review = async () => {
        const intake = new NewReviewPageObject(page);
        await intake.open();
        await intake.choose('论文.docx', await smallDocx());
        await intake.startButton.click();
        await page.locator('.toast', { hasText: '评审完成：90 分' }).waitFor();
      };

      await review();
      expect(await notes()).toEqual(['inkwren 已提交评审', 'inkwren 评审完成']);

      await page.getByRole('button', { name: '设置' }).first().click();
      await page.locator('.set-nav').getByRole('button', { name: '通知', exact: true }).click();
      await page.getByRole('switch', { name: '检测完成提醒' }).click();
      expect(await page.evaluate(() => localStorage.getItem('inkwren.notify'))).toContain('"reviewDone":false');
      await review();
      expect(await notes()).toEqual(['inkwren 已提交评审', 'inkwren 评审完成']);
      await context.close();
    } finally {
      await service.close();
    }
  });

  it('opens the paper with the score the service returned', async () => {
    const service = await startFakeReviewService();
    try {
      service.answerSubmissions({ status: 201, body: { id: 'e2e 1', etaMs: 60_000 } });
      const running = { status: 200, body: { status: 'running', progress: 37.5, phaseLabel: '结构诊断与评分' } };
      const issue = (n: number) => ({
        id: `s-${n}`,
        severity: n === 1 ? 'P0' : 'P2',
        title: `服务发现的问题 ${n}`,
        location: { chapter: null, paragraph: 12, quote: '原文' },
        evidence: { clause: '规范' },
        suggestion: { advice: '改法', rewrite: null },
        report: 'polish',
      });
      // Running until the test has looked at the card and the bell: the client asks soon and often.
      service.answerStatusAlways('e2e 1', running);
      const finished = {
        status: 200,
        body: {
          status: 'done',
          progress: 100,
          result: {
            score: 86.5,
            issues: [issue(1), issue(2), issue(3)],
            dimensions: [{ name: '选题价值', score: 17 }],
            bandLabel: '良好',
            meta: { skillName: '期刊评审' },
            dropped: [{}],
          },
        },
      };

      const { context, page } = await openReviewWindow(session);
      const intake = new NewReviewPageObject(page);
      await intake.open();
      await intake.choose('论文.docx', await smallDocx());
      await intake.startButton.click();

      const wb = new WorkbenchPageObject(page);
      await wb.taskCard.filter({ hasText: '37.5%' }).waitFor();
      // 60 s estimated, 37.5 % done: the service's own figures, nothing nominal.
      expect(await wb.taskParts()).toMatchObject({ phase: '结构诊断与评分', remain: '剩余约 38 秒 · 可继续做别的事' });
      // The bell names the running review and carries its dot.
      const bell = page.getByRole('button', { name: '通知' });
      expect(await bell.locator('.dot').count()).toBe(1);
      await bell.click();
      await wb.toast.filter({ hasText: `正在检测：${uploadTitle}（37.5%）` }).waitFor();
      service.answerStatusAlways('e2e 1', finished);

      await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
      await page.getByRole('heading', { name: uploadTitle }).waitFor();
      expect(await page.locator('.score-card .big').innerText()).toBe('86.5');
      expect(await wb.toast.innerText()).toBe('评审完成：86.5 分 · 3 条问题');
      const asked = service.requests.map((r) => `${r.method} ${r.path}`);
      expect(asked[0]).toBe('POST /v1/reviews');
      expect(new Set(asked.slice(1))).toEqual(new Set(['GET /v1/reviews/e2e%201']));
      expect(service.unexpected).toEqual([]);
      await context.close();
    } finally {
      await service.close();
    }
  });
});
