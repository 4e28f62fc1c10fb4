import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startSession, type AppSession } from './harness';
import { colourOf, openReviewWindow, WorkbenchPageObject } from './reviewPages';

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

    expect(await wb.headLine.innerText()).toBe('沈同学，今天有 3 篇论文待改，其中 4 条 P0 必须处理。');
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
