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
    expect(await wb.banner.locator('.wb-c-meta').innerText()).toBe('72 分 · 8 条待改（P0 4 条）· 今天 14:20');
    expect(await wb.banner.locator('.wb-c-score').innerText()).toBe('72');
    expect(await wb.figureTexts()).toEqual([
      ['▤ 待改论文', '3篇', '共 13 条待办'],
      ['● P0 必须改', '4条', '影响能否达标的硬伤'],
      ['↗ 本周提分', '+4', '改后复审对比'],
    ]);
    expect(await colourOf(wb.figures.nth(1).locator('.v'))).toBe('rgb(217, 45, 32)');
    expect(await colourOf(wb.figures.nth(2).locator('.v'))).toBe('rgb(2, 122, 72)');
    expect(await wb.rowTexts(wb.todo)).toEqual([
      `${p1} 新闻传播学 · 复审 · 今天 14:20 P0 4·8 条 72 分`,
      '县级融媒体中心的在地化实践与困境 新闻传播学 · 初检 · 昨天 16:02 P0 0·3 条 81 分',
      '社交媒体情绪传播机制研究综述 新闻传播学 · 初检 · 10-17 09:31 P0 0·2 条 88 分',
    ]);
    expect(await wb.rowTexts(wb.recent)).toEqual([
      `${p1} 今天 14:20 · v2 72`,
      '县级融媒体中心的在地化实践与困境 昨天 16:02 · v1 81',
      '社交媒体情绪传播机制研究综述 10-17 09:31 · v1 88',
    ]);
    await expect(wb.taskCard.count()).resolves.toBe(0);
    await page.screenshot({ path: '/tmp/review-workbench.png', fullPage: true });

    await wb.recent.locator('.todo-row').nth(2).click();
    await page.getByText('社交媒体情绪传播机制研究综述').first().waitFor();
    expect(await page.locator('.crumb').innerText()).toBe('论文详情');
    await context.close();
  });

  it('follows a re-review on the task card until it opens the paper with a new version', async () => {
    const { context, page } = await openReviewWindow(session, { fakeClock: true });
    const wb = new WorkbenchPageObject(page);
    await wb.banner.getByRole('button', { name: '继续修改' }).click();
    await page.getByRole('button', { name: /^复审（8 条待验）$/ }).click();

    await wb.heading.waitFor();
    expect(await wb.toast.innerText()).toBe('正在复审 8 条未通过项');
    expect(await wb.taskParts()).toEqual({
      heading: `◔ 正在复审：${p1}`,
      badge: '0%',
      phase: '复核已改条目',
      remain: '剩余约 1 分钟 · 可继续做别的事',
      bar: '0%',
    });
    await page.clock.runFor(320);
    expect(await wb.taskParts()).toMatchObject({
      badge: '5%',
      phase: '解析文档结构',
      remain: '剩余约 9 分钟 · 可继续做别的事',
    });
    await page.screenshot({ path: '/tmp/review-task.png' });

    await page.clock.runFor(5760 - 320);
    expect(await wb.taskParts()).toMatchObject({ badge: '96%', phase: '参考文献核验' });
    await page.clock.runFor(320);
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    expect(await wb.toast.innerText()).toBe('复审完成：分数已更新，可看版本对比');
    await wb.open();
    expect(await wb.taskCard.count()).toBe(0);
    expect(await wb.rowTexts(wb.recent)).toContain(`${p1} 刚刚 · v3 74`);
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
  it('falls back to the local simulation without a service, advances on the workbench and opens the paper', async () => {
    const { context, page } = await openReviewWindow(session, { fakeClock: true });
    await page.route('http://127.0.0.1:8788/**', (route) => route.abort('connectionrefused'));
    const consoleLines: string[] = [];
    page.on('console', (message) => consoleLines.push(message.text()));

    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose('论文.docx', await smallDocx());
    await intake.startButton.click();

    const wb = new WorkbenchPageObject(page);
    await wb.heading.waitFor();
    await wb.toast.filter({ hasText: '已切换本地模拟，完成后自动打开结果' }).waitFor();
    expect(consoleLines.filter((line) => line.startsWith('[review] remote failed:'))).toHaveLength(1);
    expect(await wb.taskParts()).toEqual({
      heading: `◔ 正在检测：${uploadTitle}`,
      badge: '0%',
      phase: '解析文档结构',
      remain: '剩余约 9 分钟 · 可继续做别的事',
      bar: '0%',
    });

    await page.clock.runFor(320);
    expect(await wb.taskParts()).toMatchObject({ badge: '3%', bar: '3%' });
    await page.clock.runFor(11_840 - 320);
    expect(await wb.taskParts()).toMatchObject({
      badge: '99%',
      phase: '参考文献核验',
      remain: '剩余约 1 分钟 · 可继续做别的事',
    });
    await page.clock.runFor(320);

    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    await page.getByRole('heading', { name: uploadTitle }).waitFor();
    expect(await wb.toast.innerText()).toBe('评审完成：72 分 · 10 条问题待处理');
    expect(await page.locator('.score-card .big').innerText()).toBe('72');
    await context.close();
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
      service.answerStatus('e2e 1', running, running, running, {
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
      });

      const { context, page } = await openReviewWindow(session);
      const intake = new NewReviewPageObject(page);
      await intake.open();
      await intake.choose('论文.docx', await smallDocx());
      await intake.startButton.click();

      const wb = new WorkbenchPageObject(page);
      await wb.taskCard.filter({ hasText: '37.5%' }).waitFor();
      expect(await wb.taskParts()).toMatchObject({ phase: '结构诊断与评分', remain: '剩余约 6 分钟 · 可继续做别的事' });

      await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
      await page.getByRole('heading', { name: uploadTitle }).waitFor();
      expect(await page.locator('.score-card .big').innerText()).toBe('86.5');
      expect(await wb.toast.innerText()).toBe('评审完成：86.5 分 · 3 条问题');
      expect(service.requests.map((r) => `${r.method} ${r.path}`)).toEqual([
        'POST /v1/reviews',
        ...Array(4).fill('GET /v1/reviews/e2e%201'),
      ]);
      expect(service.unexpected).toEqual([]);
      await context.close();
    } finally {
      await service.close();
    }
  });
});
