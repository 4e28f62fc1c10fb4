import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closedAddress } from '../assets/testing/fakeAssetService';
import { startSession, type AppSession } from './harness';
import { classesOf, colorOf, DetailPageObject, openApp, rgb, sampleTitles, type OpenOptions } from './viewsPages';

let session: AppSession;
let nowhere: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
});
afterAll(async () => {
  await session?.close();
});

async function openDetail(title: string, options: OpenOptions = {}) {
  const { context, page } = await openApp(session, nowhere, options);
  const detail = new DetailPageObject(page);
  await detail.openFromLibrary(title);
  return { context, page, detail };
}

/** Marks issues fixed one after another through the drawer, closing it after each. */
async function markFixed(detail: DetailPageObject, titles: string[]) {
  for (const title of titles) {
    await detail.row(title).click();
    await detail.drawerButton('✓ 标为已改').click();
    await detail.drawerButton('关闭').click();
  }
}

describe('overview of the sample papers', () => {
  it('sums up p1: verdict, counts, change against v1, progress and tab counts', async () => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    expect(await detail.scoreCard.locator('.big').textContent()).toBe('72');
    expect(await detail.badge.textContent()).toBe('接近门槛');
    expect(await classesOf(detail.badge)).toEqual(['badge', 'warn']);
    expect(await detail.scoreLines.allTextContents()).toEqual([
      '接近门槛',
      'P0 4 条 · P1 2 条 · P2 2 条',
      '本版 10 条 · 已改 1 条',
    ]);
    expect(await detail.delta.locator('> div').allTextContents()).toEqual(['较上一版', '+4', 'v1 · 68 分']);
    expect(await detail.progressLine.locator('span').allTextContents()).toEqual(['修改进度', '1 / 10']);
    expect(await detail.progress.getAttribute('aria-valuenow')).toBe('10');
    expect(await detail.note.textContent()).toBe('改完后上传修改稿复审，评审服务会重新评审全文');
    expect([await detail.tabCount('问题'), await detail.tabCount('版本')]).toEqual(['8', '2']);
    // A sample takes no revised document, so it offers no re-review.
    expect(await detail.headButton(/^复审/).count()).toBe(0);
    expect(await detail.page.locator('.detail-h .meta').textContent()).toBe(
      '新闻传播学 × CSSCI · 实证研究 · 问卷 · 3.2 万字 · 6 章 · 48 条文献 · 更新于 今天 14:20',
    );
    await detail.tab('问题').click();
    expect(await detail.segCounts()).toEqual(['8', '4', '2', '2', '1', '1']);
    await context.close();
  });

  it('sums up p3: two open P2 keep it short of passing, first review without change', async () => {
    const { context, detail } = await openDetail(sampleTitles.p3);
    expect(await detail.scoreCard.locator('.big').textContent()).toBe('88');
    expect(await detail.badge.textContent()).toBe('接近门槛');
    const delta = detail.delta.locator('> div');
    expect(await delta.allTextContents()).toEqual(['较上一版', '0', '首次评审']);
    expect(await colorOf(delta.nth(1))).toBe(rgb.up);
    expect(await detail.progressLine.locator('span').nth(1).textContent()).toBe('1 / 3');
    expect(await detail.progress.getAttribute('aria-valuenow')).toBe('33');
    await context.close();
  });

  it('shows only the empty block for the unreviewed p4', async () => {
    const { context, page } = await openDetail(sampleTitles.p4);
    const empty = page.locator('.page .empty');
    expect(await empty.locator('b').textContent()).toBe('这篇论文还没有评审记录');
    expect(await empty.locator('p').textContent()).toBe('上传论文后即可生成第一份报告。');
    expect(await page.locator('.tabs, .score-card, .detail-h').count()).toBe(0);
    await empty.getByRole('button', { name: '返回论文库' }).click();
    await page.getByRole('heading', { name: '论文库' }).waitFor();
    await context.close();
  });

  it('draws the ring of p1 with three arcs around the open count and its legend', async () => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    expect(await detail.ring.locator('text').textContent()).toBe('8');
    expect(await detail.ringArcs().count()).toBe(3);
    expect(await detail.page.locator('.res-card').nth(1).innerText()).toContain('P0 必须改 · 4');
    expect(
      await detail.page.getByRole('img', { name: '七维评分雷达图' }).locator('polygon').nth(3).getAttribute('points'),
    ).toBe('134.0,50.4 164.0,84.1 177.7,118.0 152.0,145.5 111.8,154.1 87.2,118.7 106.5,86.1');
    await context.close();
  });
});

describe('dimension cells', () => {
  it.each([
    ['文献综述', '12', true, rgb.sev0, 'P0', 4],
    ['研究方法', '13', false, rgb.sev1, '待改', 8],
    ['理论框架', '14', false, rgb.sev1, '待改', 8],
    ['数据分析', '16', false, rgb.ink, '待改', 8],
  ])('%s at %s (low %s) filters the issues as expected', async (name, value, low, color, seg, rows) => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    const cell = detail.dimension(name);
    expect(await cell.locator('.dv').textContent()).toBe(value);
    expect((await classesOf(cell)).includes('low')).toBe(low);
    expect(await colorOf(cell.locator('.dv'))).toBe(color);
    await cell.click();
    expect(await detail.tab('问题').getAttribute('aria-selected')).toBe('true');
    expect(await classesOf(detail.segButton(seg))).toContain('on');
    expect(await detail.issueRows.count()).toBe(rows);
    expect(await detail.toastText()).toBe(`已筛选：${name} 相关问题`);
    await context.close();
  });
});

describe('issues tab', () => {
  it('reaches fixed and ignored issues only through their own filters and shows an empty group', async () => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('问题').click();
    expect(await detail.issueHeading.textContent()).toBe('问题清单 · 8 条');
    await detail.segButton('已改').click();
    expect(await detail.issueRows.allTextContents()).toEqual([
      expect.stringContaining('理论框架缺少与竞争性解释的对话'),
    ]);
    expect(await classesOf(detail.issueRows.first())).toEqual(expect.arrayContaining(['s-p1', 'done']));
    await detail.segButton('忽略').click();
    expect(await detail.issueRows.locator('.status-pill').allTextContents()).toEqual(['已忽略']);

    const p3 = await openDetail(sampleTitles.p3);
    await p3.detail.tab('问题').click();
    await p3.detail.segButton('P0').click();
    expect(await p3.detail.issueHeading.textContent()).toBe('问题清单 · 0 条');
    expect(await p3.page.locator('.issue-list .empty').innerText()).toContain('这一组没有条目');
    await p3.context.close();
    await context.close();
  });

  it('keeps the drawer open on its own copy after a status change while the row leaves the list', async () => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('问题').click();
    await detail.row('研究方法没有说明抽样过程与样本量依据').click();
    expect(await detail.drawerOpen()).toBe(true);

    await detail.drawerButton('✓ 标为已改').click();
    expect(await detail.toastText()).toBe('已标记为已改');
    expect(await detail.drawerOpen()).toBe(true);
    expect(await detail.drawer.locator('.status-pill').textContent()).toBe('已改');
    expect(await detail.drawer.locator('.dw-title').textContent()).toBe('研究方法没有说明抽样过程与样本量依据');
    expect(await detail.issueHeading.textContent()).toBe('问题清单 · 7 条');
    expect(await detail.segCounts()).toEqual(['7', '3', '2', '2', '2', '1']);
    // A fixed issue offers the way back, not a second live "mark fixed".
    expect(await detail.drawerActions()).toEqual(['改回待改', '复制改法']);

    await detail.drawerButton('改回待改').click();
    expect(await detail.toastText()).toBe('已改回待改');
    expect(await detail.drawer.locator('.status-pill').textContent()).toBe('待改');
    expect(await detail.segCounts()).toEqual(['8', '4', '2', '2', '1', '1']);
    expect(await detail.drawerActions()).toEqual(['✓ 标为已改', '复制改法', '忽略']);

    await detail.drawerButton('忽略').click();
    expect(await detail.toastText()).toBe('已忽略这条');
    expect(await detail.drawer.locator('.status-pill').textContent()).toBe('已忽略');
    expect(await detail.segCounts()).toEqual(['7', '3', '2', '2', '1', '2']);

    await detail.page.locator('.drawer-mask').click({ position: { x: 40, y: 300 } });
    expect(await detail.drawerOpen()).toBe(false);
    await context.close();
  });

  it.each([
    ['✓ 标为已改', '已标记为已改'],
    ['忽略', '已忽略这条'],
  ])('takes back "%s" from the toast, in the list and in the drawer', async (button, toast) => {
    const { context, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('问题').click();
    await detail.row('研究方法没有说明抽样过程与样本量依据').click();
    await detail.drawerButton(button).click();
    expect(await detail.toastText()).toBe(toast);

    await detail.toastAction('撤销').click();
    expect(await detail.toastText()).toBe('已撤销');
    expect(await detail.drawer.locator('.status-pill').textContent()).toBe('待改');
    expect(await detail.segCounts()).toEqual(['8', '4', '2', '2', '1', '1']);
    expect(await detail.row('研究方法没有说明抽样过程与样本量依据').count()).toBe(1);
    await context.close();
  });

  it('walks the issues with ← and → and closes the drawer with Escape', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('问题').click();
    const titles = await detail.issueRows.locator('.it').allTextContents();
    await detail.issueRows.first().click();
    const shown = () => detail.drawer.locator('.dw-title').textContent();
    await page.keyboard.press('ArrowRight');
    expect(await shown()).toBe(titles[1]);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    expect(await shown()).toBe(titles[0]);
    await page.keyboard.press('Escape');
    await expect.poll(() => detail.drawerOpen()).toBe(false);
    await context.close();
  });

  it('shows an issue without a rewrite without the before/after section', async () => {
    const { context, detail } = await openDetail(sampleTitles.p2);
    await detail.tab('问题').click();
    await detail.row('部分小标题层级不一致').click();
    expect(await detail.drawer.locator('.dw-lb').allTextContents()).toEqual(['原文', '违反了哪条', '怎么改']);
    expect(await detail.drawer.locator('.ba2').count()).toBe(0);
    await context.close();
  });
});

describe('marking the last open issue fixed', () => {
  it('turns p3 into a passed paper everywhere on the page', async () => {
    const { context, detail } = await openDetail(sampleTitles.p3);
    await detail.tab('问题').click();
    await markFixed(detail, ['综述引用集中于中文文献，缺英文关键文献', '章节篇幅失衡：第 2 章占全文 46%']);
    expect(await detail.headButton(/^复审/).count()).toBe(0);
    await detail.tab('概览').click();
    expect(await detail.badge.textContent()).toBe('已达标');
    expect(await classesOf(detail.badge)).toEqual(['badge', 'ok']);
    expect(await detail.note.textContent()).toBe('全部解决，可以导出最终报告');
    expect(await detail.ring.locator('text').textContent()).toBe('0');
    expect(await detail.ringArcs().count()).toBe(0);
    await detail.tab('版本').click();
    expect(await detail.page.getByTestId('marks-estimate').textContent()).toContain('仅为估算，不是评审结果');
    await context.close();
  });
});

const rewriteOfP1First =
  '本研究以某省 18–45 岁短视频用户为抽样框，按性别与年龄段分层随机抽样，共发放问卷 412 份，回收有效问卷 398 份（有效率 96.6%）。样本量依据置信度 95%、允许误差 ±5% 计算（n≥384）；剔除填答时长＜60 秒或连续 10 题同一选项的问卷。';

/** Replaces the page's clipboard: one that works, one that refuses, or none at all. */
function clipboardStub(mode: string) {
  const copied: string[] = [];
  (window as unknown as { copied: string[] }).copied = copied;
  const stub =
    mode === 'absent'
      ? undefined
      : {
          writeText: (text: string) =>
            mode === 'works'
              ? Promise.resolve(void copied.push(text))
              : Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')),
        };
  Object.defineProperty(Navigator.prototype, 'clipboard', { configurable: true, get: () => stub });
}

describe('copying the fix', () => {
  it.each([
    ['works', sampleTitles.p1, '研究方法没有说明抽样过程与样本量依据', '改法已复制', [rewriteOfP1First]],
    ['works', sampleTitles.p2, '部分小标题层级不一致', '改法已复制', ['统一为三级标题，超过三级的改序号段落。']],
    ['fails', sampleTitles.p1, '研究方法没有说明抽样过程与样本量依据', '复制失败，请手动选择', []],
    ['absent', sampleTitles.p1, '研究方法没有说明抽样过程与样本量依据', undefined, []],
  ] as const)(
    'when the clipboard %s, copying on %s gives the right toast',
    async (mode, paper, title, toast, copied) => {
      const { context, page, detail } = await openDetail(paper, { initScript: clipboardStub, initArg: mode });
      await detail.tab('问题').click();
      await detail.row(title).click();
      await detail.drawerButton('复制改法').click();
      if (toast) await expect.poll(() => detail.toastText()).toBe(toast);
      else {
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
        expect(await detail.toastText()).toBeUndefined();
      }
      expect(await page.evaluate(() => (window as unknown as { copied: string[] }).copied)).toEqual(copied);
      expect(await detail.drawerOpen()).toBe(true);
      await context.close();
    },
  );
});

/** Reads pixels of a PNG inside the page, where an image decoder is at hand. */
async function pixels(page: Page, png: Buffer, points: [number, number][]): Promise<number[][]> {
  return page.evaluate(
    async ({ base64, points }) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)));
    },
    { base64: png.toString('base64'), points },
  );
}

describe('share card', () => {
  it('downloads a 1080 × 1440 PNG with the gradient, the white panel and the P0 boxes', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('报告').click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: '⤓ 生成并下载' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('inkwren_结论卡_短视频平台算法推荐对新闻消费行为的影响研究.png');
    expect(await detail.toastText()).toBe('结论卡片已生成，正在下载');
    const png = readFileSync((await download.path())!);
    expect(png.subarray(1, 4).toString('latin1')).toBe('PNG');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([1080, 1440]);

    const [topLeft, bottomRight, panel, firstBox, thirdBox, belowBoxes] = await pixels(page, png, [
      [2, 2],
      [1077, 1437],
      [80, 800],
      [940, 850],
      [940, 1250],
      [940, 1350],
    ]);
    const near = (actual: number[], expected: number[]) =>
      actual.every((channel, i) => Math.abs(channel - expected[i]) <= 4);
    expect(near(topLeft, [0x0f, 0x2c, 0x6b])).toBe(true);
    expect(near(bottomRight, [0x25, 0x63, 0xeb])).toBe(true);
    expect(panel).toEqual([255, 255, 255]);
    expect(firstBox).toEqual([0xfe, 0xf3, 0xf2]);
    expect(thirdBox).toEqual([0xfe, 0xf3, 0xf2]);
    expect(belowBoxes).toEqual([255, 255, 255]);
    await context.close();
  });

  it('reports a failure when no 2D surface can be had', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1, {
      initScript: () => {
        HTMLCanvasElement.prototype.getContext = () => null;
      },
    });
    await detail.tab('报告').click();
    let downloads = 0;
    page.on('download', () => (downloads += 1));
    await page.getByRole('button', { name: '⤓ 生成并下载' }).click();
    expect(await detail.toastText()).toBe('生成失败，请重试');
    expect(downloads).toBe(0);
    await context.close();
  });
});
