import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { closedAddress } from '../assets/testing/fakeAssetService';
import { startSession, type AppSession } from './harness';
import { classesOf, colorOf, LibraryPageObject, openApp, rgb, sampleTitles } from './viewsPages';

let session: AppSession;
let nowhere: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
});
afterAll(async () => {
  await session?.close();
});

async function openLibrary(options: Parameters<typeof openApp>[2] = {}) {
  const { context, page } = await openApp(session, nowhere, options);
  const library = new LibraryPageObject(page);
  await library.open();
  return { context, page, library };
}

describe('library over the sample library', () => {
  it('counts the chips over the whole library and lists the cards in library order', async () => {
    const { context, library } = await openLibrary();
    expect(await library.chipTexts()).toEqual(['全部 4', '待改 3', '已达标 0', '未检测 1']);
    expect(await classesOf(library.chip('全部'))).toContain('on');
    expect(await library.cardTitles()).toEqual(Object.values(sampleTitles));
    await context.close();
  });

  const cards = [
    {
      title: sampleTitles.p1,
      meta: '新闻传播学 × CSSCI · 实证研究 · 问卷 · 3.2 万字',
      score: '72',
      color: rgb.amber,
      peek: 3,
      more: ['还有 5 条…'],
      foot: ['v2', '·', '今天 14:20', '· 8 条待改（P0 4）', '· 较上版 +4'],
      button: '继续改',
    },
    {
      title: sampleTitles.p2,
      meta: '新闻传播学 × 北大核心 · 质性研究 · 4.1 万字',
      score: '81',
      color: rgb.up,
      peek: 3,
      more: [],
      foot: ['v1', '·', '昨天 16:02', '· 3 条待改（P0 0）'],
      button: '继续改',
    },
    {
      title: sampleTitles.p3,
      meta: '新闻传播学 × CSSCI · 文献综述 · 1.3 万字',
      score: '88',
      color: rgb.up,
      peek: 2,
      more: [],
      foot: ['v1', '·', '10-17 09:31', '· 2 条待改（P0 0）'],
      button: '继续改',
    },
  ];

  it.each(cards)('shows the card of $title', async (expected) => {
    const { context, library } = await openLibrary();
    const card = library.card(expected.title);
    expect(await card.locator('.pcard-meta').textContent()).toBe(expected.meta);
    const score = card.locator('.pcard-score');
    expect(await score.evaluate((el) => el.firstChild?.textContent)).toBe(expected.score);
    expect(await score.locator('small').textContent()).toBe('满分 100');
    expect(await colorOf(score)).toBe(expected.color);
    expect(await card.locator('.pcard-peek .pk').count()).toBe(expected.peek);
    expect(await card.locator('.pcard-peek .more').allTextContents()).toEqual(expected.more);
    expect(await library.footParts(card)).toEqual(expected.foot);
    expect(await library.button(card).textContent()).toBe(expected.button);
    await context.close();
  });

  it('colours the open count and a rising score in the foot', async () => {
    const { context, library } = await openLibrary();
    const foot = library.card(sampleTitles.p1).locator('.pcard-foot > span');
    expect(await colorOf(foot.filter({ hasText: '条待改' }))).toBe(rgb.sev0);
    expect(await colorOf(foot.filter({ hasText: '较上版' }))).toBe(rgb.up);
    await context.close();
  });

  it('shows an unreviewed paper with its badge, no score and the button 去检测', async () => {
    const { context, library } = await openLibrary();
    const card = library.card(sampleTitles.p4);
    expect(await card.locator('.pcard-meta').textContent()).toBe('社会学 × CSSCI · 质性研究 · 未解析');
    expect(await card.locator('.badge.idle').textContent()).toBe('未检测');
    expect(await card.locator('.pcard-score, .pcard-peek').count()).toBe(0);
    expect(await library.footParts(card)).toEqual(['还没检测']);
    expect(await library.button(card).textContent()).toBe('去检测');
    await context.close();
  });

  it('unfolds the peek only while the pointer is over the card', async () => {
    const { context, page, library } = await openLibrary();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const peek = library.card(sampleTitles.p1).locator('.pcard-peek');
    expect((await peek.boundingBox())?.height).toBe(0);
    await library.card(sampleTitles.p1).hover();
    await expect.poll(async () => (await peek.boundingBox())?.height).toBeGreaterThan(40);
    expect((await peek.boundingBox())!.height).toBeLessThanOrEqual(104);
    await context.close();
  });
});

describe('library filter and search', () => {
  it('shows the empty block under 已达标 and brings all cards back with 清除筛选', async () => {
    const { context, library } = await openLibrary();
    await library.chip('已达标').click();
    expect(await library.cards.count()).toBe(0);
    expect(await library.empty.innerText()).toContain('换个关键词，或清除筛选条件试试');
    await library.search.fill('短视频');
    await library.empty.getByRole('button', { name: '清除筛选' }).click();
    expect(await library.cardTitles()).toEqual(Object.values(sampleTitles));
    expect(await library.search.inputValue()).toBe('');
    expect(await classesOf(library.chip('全部'))).toContain('on');
    await context.close();
  });

  it('keeps the chip counts when the search text matches nothing', async () => {
    const { context, library } = await openLibrary();
    await library.search.fill('量子');
    expect(await library.empty.isVisible()).toBe(true);
    expect(await library.chipTexts()).toEqual(['全部 4', '待改 3', '已达标 0', '未检测 1']);
    await context.close();
  });

  it.each([
    ['a title part', '算法', 'all', [sampleTitles.p1, sampleTitles.p4]],
    ['a title part under 待改', '算法', '待改', [sampleTitles.p1]],
    ['a discipline, which is not searched', '社会学', 'all', []],
    ['a target level, which is not searched', 'CSSCI', 'all', []],
    ['text with a trailing space, which is not trimmed', '算法 ', 'all', []],
  ])('searches %s', async (_case, text, chip, titles) => {
    const { context, library } = await openLibrary();
    if (chip !== 'all') await library.chip(chip).click();
    await library.search.fill(text);
    expect(await library.cardTitles()).toEqual(titles);
    await context.close();
  });
});

describe('opening papers from the library', () => {
  it('opens the paper once when its button is clicked, not once more for the card', async () => {
    const { context, page, library } = await openLibrary({
      // Every navigation scrolls the content area to the top: count those requests.
      initScript: () => {
        const scrollTo = Element.prototype.scrollTo;
        (window as unknown as { scrolls: number }).scrolls = 0;
        Element.prototype.scrollTo = function (this: Element, ...args: unknown[]) {
          if (this.classList.contains('content')) (window as unknown as { scrolls: number }).scrolls += 1;
          return (scrollTo as (...a: unknown[]) => void).apply(this, args);
        };
      },
    });
    const before = await page.evaluate(() => (window as unknown as { scrolls: number }).scrolls);
    await library.button(library.card(sampleTitles.p2)).click();
    await page.getByRole('heading', { name: sampleTitles.p2 }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { scrolls: number }).scrolls)).toBe(before + 1);

    await library.open();
    await library.card(sampleTitles.p3).locator('.pcard-meta').click();
    await page.getByRole('heading', { name: sampleTitles.p3 }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { scrolls: number }).scrolls)).toBe(before + 3);
    await context.close();
  });

  it('opens an unreviewed paper on its empty block with 去检测, starting no review', async () => {
    const { context, page, library } = await openLibrary();
    await library.button(library.card(sampleTitles.p4)).click();
    await page.getByText('这篇论文还没有评审记录').waitFor();
    expect(await page.locator('.tabs').count()).toBe(0);
    expect(await page.locator('header.top .dot').count()).toBe(0);
    await context.close();
  });

  it('shows status changes made on the detail page when the library is shown again', async () => {
    const { context, page, library } = await openLibrary();
    await library.card(sampleTitles.p3).click();
    await page.getByRole('tab', { name: /^问题/ }).click();
    for (const title of ['综述引用集中于中文文献，缺英文关键文献', '章节篇幅失衡：第 2 章占全文 46%']) {
      await page.locator('.issue-row', { hasText: title }).click();
      await page.getByRole('dialog', { name: '问题详情' }).getByRole('button', { name: '✓ 标为已改' }).click();
      await page.getByRole('dialog', { name: '问题详情' }).getByRole('button', { name: '关闭' }).click();
    }
    await library.open();
    expect(await library.chipTexts()).toEqual(['全部 4', '待改 2', '已达标 1', '未检测 1']);
    const card = library.card(sampleTitles.p3);
    expect((await library.footParts(card)).slice(-1)).toEqual(['· 已达标']);
    expect(await library.button(card).textContent()).toBe('看报告');
    expect(await card.locator('.pcard-peek').count()).toBe(0);
    await context.close();
  });
});
