import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { startSession, type AppSession } from './harness';
import { FramePage, IntroPageObject, SettingsPageObject } from './framePage';
import { NewReviewPageObject } from './reviewPages';
import { startReviewService } from './reviewServiceProcess';
import { docx, para } from '../intake/testing/docxBuilder';
import {
  closedAddress,
  emptyContent,
  startFakeAssetService,
  type FakeAssetService,
} from '../assets/testing/fakeAssetService';

const sampleTitles = [
  '短视频平台算法推荐对新闻消费行为的影响研究',
  '县级融媒体中心的在地化实践与困境',
  '社交媒体情绪传播机制研究综述',
  '平台劳动中的算法控制与反抗',
];

let session: AppSession;
let nowhere: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
});
afterAll(async () => {
  await session?.close();
});

const fakeStart = Date.UTC(2024, 9, 20, 6, 0, 0);

interface Opened {
  context: BrowserContext;
  page: Page;
  frame: FramePage;
}

/**
 * A fresh window on the app whose asset service is the given address (nothing listening by default), so no
 * other test's service on the default port can change the update count.
 */
async function openApp(
  options: { assetService?: string; viewport?: { width: number; height: number }; fakeClock?: boolean } = {},
): Promise<Opened> {
  const { context, page } = await session.open({ viewport: options.viewport });
  const record = JSON.stringify({ baseUrl: options.assetService ?? nowhere, channel: 'stable' });
  await context.addInitScript((text) => localStorage.setItem('inkwren.server', text), record);
  if (options.fakeClock) await page.clock.install({ time: fakeStart });
  const frame = new FramePage(page);
  await frame.open(session.server.url);
  // From here on time moves only when the test says so.
  if (options.fakeClock) await page.clock.pauseAt(fakeStart + 60_000);
  return { context, page, frame };
}

describe('navigation marks and breadcrumb', () => {
  it('marks the library item on the detail page and no item on the introduction page', async () => {
    const { context, frame } = await openApp();
    expect(await frame.currentNavItems()).toEqual(['工作台']);
    expect(await frame.crumb.locator('b').innerText()).toBe('工作台');

    await frame.searchBox.click();
    await frame.choosePaletteRow(sampleTitles[1]);
    expect(await frame.crumb.innerText()).toBe('论文详情');
    expect(await frame.currentNavItems()).toEqual(['论文库']);

    await frame.helpButton.click();
    expect(await frame.crumb.innerText()).toBe('产品介绍');
    expect(await frame.currentNavItems()).toEqual([]);
    await context.close();
  });

  it('pressing the current item again scrolls to the top without starting the page afresh', async () => {
    const { context, page, frame } = await openApp({ viewport: { width: 1100, height: 420 } });
    await frame.navigate('设置');
    const settings = new SettingsPageObject(page);
    await settings.section('通知');
    await settings.switchFor('检测完成提醒').click();
    await settings.section('外观');
    await frame.content.evaluate((el) => el.scrollTo(0, 200));
    expect(await frame.content.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);

    await frame.navigate('设置');
    expect(await frame.content.evaluate((el) => el.scrollTop)).toBe(0);
    await expectClass(page.locator('.set-nav button', { hasText: '外观' }), 'on');
    await settings.section('通知');
    expect(await settings.switchFor('检测完成提醒').getAttribute('aria-checked')).toBe('false');

    // Leaving and coming back is a new page: first section again; the switches keep what was chosen.
    await frame.navigate('工作台');
    await frame.navigate('设置');
    await expectClass(page.locator('.set-nav button', { hasText: '检测偏好' }), 'on');
    await settings.section('通知');
    const positions = await Promise.all(
      ['检测完成提醒', '资产更新提醒'].map((label) => settings.switchFor(label).getAttribute('aria-checked')),
    );
    expect(positions).toEqual(['false', 'true']);
    await context.close();
  });
});

describe('badges and the update pill', () => {
  let service: FakeAssetService;
  beforeAll(async () => {
    const content = emptyContent();
    const item = (id: string, kind: string) => ({
      id,
      kind,
      name: id,
      version: '1.0.0',
      size: 1,
      sha256: '0'.repeat(64),
      notes: '',
      releasedAt: '',
    });
    content.manifests.stable = {
      body: { items: [item('kb-new-a', 'kb'), item('norm-new-b', 'norm')], at: '10-20 09:00' },
    };
    service = await startFakeAssetService(content);
  });
  afterAll(async () => {
    expect(service.unexpected).toEqual([]);
    await service.close();
  });

  it('shows the same update count on the assets badge and the pill, and the pill opens the asset center', async () => {
    const { context, frame } = await openApp({ assetService: service.url });
    await expectText(frame.badge('评审资产'), '2');
    await expectText(frame.updatePill, '↑ 2 项更新');
    expect(await frame.badge('论文库').innerText()).toBe('4');

    await frame.updatePill.click();
    expect(await frame.crumb.innerText()).toBe('评审资产');
    expect(await frame.currentNavItems()).toEqual(['评审资产']);
    await context.close();
  });

  it('hides the assets badge and the pill while nothing needs an update, but always counts the library', async () => {
    const { context, frame } = await openApp();
    expect(await frame.badge('论文库').innerText()).toBe('4');
    expect(await frame.badge('评审资产').count()).toBe(0);
    expect(await frame.updatePill.count()).toBe(0);
    await context.close();
  });
});

describe('toast', () => {
  it('a second toast replaces the first at once and stays 2.4 s from the second call', async () => {
    const { context, page, frame } = await openApp({ fakeClock: true });
    await frame.bell.click();
    await expectText(frame.toast, '暂无进行中的任务');
    expect(await frame.toastShown()).toBe(true);

    await page.clock.runFor(1500);
    await frame.navigate('设置');
    const settings = new SettingsPageObject(page);
    await settings.section('外观');
    await settings.themeCard('青瓷').click();
    await expectText(frame.toast, '已切换到「青瓷」主题');

    await page.clock.runFor(2000);
    expect(await frame.toastShown()).toBe(true);
    await page.clock.runFor(450);
    expect(await frame.toastShown()).toBe(false);
    // The box fades out with its last text.
    expect(await frame.toast.innerText()).toBe('已切换到「青瓷」主题');
    await context.close();
  });
});

describe('bell', () => {
  it('says there is no task and shows no dot while the slot is empty', async () => {
    const { context, frame } = await openApp();
    expect(await frame.bellDot.count()).toBe(0);
    await frame.bell.click();
    await expectText(frame.toast, '暂无进行中的任务');
    await context.close();
  });
});

describe('command palette', () => {
  it('lists the four pages and the first four papers for an empty query', async () => {
    const { context, frame } = await openApp();
    await frame.searchBox.click();
    expect(await frame.paletteOpen()).toBe(true);
    await expect.poll(() => frame.paletteInput.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await frame.paletteLabels()).toEqual(['去工作台', '新建评审', '打开论文库', '设置', ...sampleTitles]);
    await context.close();
  });

  it.each([
    ['设置', ['设置']],
    ['算法', [sampleTitles[0], sampleTitles[3]]],
    ['论文库', ['打开论文库']],
    [' ', []],
  ])('filters %j by exact substring', async (query, expected) => {
    const { context, frame } = await openApp();
    await frame.searchBox.click();
    await frame.paletteInput.fill(query);
    if (expected.length > 0) expect(await frame.paletteLabels()).toEqual(expected);
    else expect(await frame.paletteRows.allInnerTexts()).toEqual(['没有匹配项']);
    await context.close();
  });

  it('shows one inert row when nothing matches; pressing it keeps the palette open', async () => {
    const { context, frame } = await openApp();
    await frame.searchBox.click();
    await frame.paletteInput.fill('不存在的标题');
    expect(await frame.paletteRows.allInnerTexts()).toEqual(['没有匹配项']);
    await frame.paletteRows.first().click();
    expect(await frame.paletteOpen()).toBe(true);
    await context.close();
  });

  it('opens with Ctrl K inside another input without typing a "k" there, and empties its query', async () => {
    const { context, page, frame } = await openApp();
    await frame.navigate('论文库');
    const search = frame.content.locator('input').first();
    await search.fill('短视');
    await search.press('Control+k');
    expect(await frame.paletteOpen()).toBe(true);
    expect(await search.inputValue()).toBe('短视');
    await expect.poll(() => frame.paletteInput.evaluate((el) => el === document.activeElement)).toBe(true);

    await frame.paletteInput.fill('xyz');
    await page.keyboard.press('Meta+K');
    expect(await frame.paletteInput.inputValue()).toBe('');
    expect(await frame.paletteOpen()).toBe(true);
    await context.close();
  });

  it('stays open on a press inside the box and closes on the dimmed layer and on Escape', async () => {
    const { context, page, frame } = await openApp();
    await page.keyboard.press('Control+k');
    await frame.paletteInput.click();
    const box = (await frame.paletteBox.boundingBox())!;
    await page.mouse.click(box.x + box.width - 8, box.y + 20);
    expect(await frame.paletteOpen()).toBe(true);

    await page.mouse.click(box.x + box.width / 2, box.y + box.height + 40);
    expect(await frame.paletteOpen()).toBe(false);

    await page.keyboard.press('Control+k');
    expect(await frame.paletteOpen()).toBe(true);
    await page.keyboard.press('Escape');
    expect(await frame.paletteOpen()).toBe(false);
    await context.close();
  });

  it('lists a paper added by a finished review at once and matches its title case-sensitively', async () => {
    const { context, page, frame } = await openApp({ fakeClock: true });
    // No review service: the review falls back to the local simulation, which adds the paper at once.
    await page.route('http://127.0.0.1:8788/**', (route) => route.abort('connectionrefused'));
    const title = 'AI Pilot 评审研究';
    const intake = new NewReviewPageObject(page);
    await intake.open();
    await intake.choose(
      'pilot.docx',
      await docx([para(title), para('第一章 绪论', { style: 'Heading1' }), para('正文。')].join('')),
    );
    await intake.startButton.click();
    await frame.toast.filter({ hasText: '已生成模拟结果' }).waitFor();
    await expectText(frame.crumb, '论文详情');

    await page.keyboard.press('Control+k');
    expect((await frame.paletteLabels())[4]).toBe(title);
    await frame.paletteInput.fill('AI Pilot');
    expect(await frame.paletteLabels()).toEqual([title]);
    await frame.paletteInput.fill('ai pilot');
    expect(await frame.paletteRows.allInnerTexts()).toEqual(['没有匹配项']);
    await frame.paletteInput.fill('PILOT');
    expect(await frame.paletteRows.allInnerTexts()).toEqual(['没有匹配项']);
    await context.close();
  });

  it('moves the highlight with ↑ and ↓, wrapping at both ends, and opens the highlighted entry with Enter', async () => {
    const { context, page, frame } = await openApp();
    await page.keyboard.press('Control+k');
    const labels = await frame.paletteLabels();
    expect(await frame.highlightedPaletteRow()).toBe(labels[0]);
    await page.keyboard.press('ArrowUp');
    expect(await frame.highlightedPaletteRow()).toBe(labels[labels.length - 1]);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    expect(await frame.highlightedPaletteRow()).toBe('打开论文库');
    await page.keyboard.press('Enter');
    expect(await frame.paletteOpen()).toBe(false);
    expect(await frame.crumb.innerText()).toBe('论文库');

    // A new query starts the highlight on its first match again.
    await page.keyboard.press('Control+k');
    await page.keyboard.press('ArrowDown');
    await frame.paletteInput.fill('设置');
    await page.keyboard.press('Enter');
    expect(await frame.crumb.innerText()).toBe('设置');
    await context.close();
  });

  it('opens the new-review page with Ctrl N, even from inside a field', async () => {
    const { context, frame } = await openApp();
    await frame.navigate('论文库');
    const search = frame.content.locator('input').first();
    await search.press('Control+n');
    expect(await frame.crumb.innerText()).toBe('新建评审');
    await context.close();
  });

  it('closes and runs the chosen entry', async () => {
    const { context, frame } = await openApp();
    await frame.searchBox.click();
    await frame.choosePaletteRow('打开论文库');
    expect(await frame.paletteOpen()).toBe(false);
    expect(await frame.crumb.innerText()).toBe('论文库');
    await context.close();
  });
});

describe('theme and density', () => {
  it('keeps the chosen theme and density across a reload', async () => {
    const { context, page, frame } = await openApp();
    expect(await frame.rootAttributes()).toEqual({ theme: 'paper', density: 'standard' });
    await frame.navigate('设置');
    const settings = new SettingsPageObject(page);
    await settings.section('外观');
    await settings.themeCard('青瓷').click();
    await expectText(frame.toast, '已切换到「青瓷」主题');
    await settings.densityOption('紧凑').click();
    await expectText(frame.toast, '界面密度：紧凑');
    expect(await frame.rootAttributes()).toEqual({ theme: 'celadon', density: 'compact' });

    await page.reload();
    await frame.sidebar.waitFor();
    await expect.poll(() => frame.rootAttributes()).toEqual({ theme: 'celadon', density: 'compact' });
    await frame.navigate('设置');
    await settings.section('外观');
    await expectClass(settings.themeCard('青瓷'), 'on');
    await expectClass(settings.densityOption('紧凑'), 'on');
    await context.close();
  });

  it('opens with the defaults when the stored values are not catalog ids, and overwrites them', async () => {
    const { context, page, frame } = await openApp();
    await page.evaluate(() => {
      localStorage.setItem('inkwren.theme', 'Ink');
      localStorage.setItem('inkwren.density', 'roomy');
    });
    await page.reload();
    await frame.sidebar.waitFor();
    await expect.poll(() => frame.rootAttributes()).toEqual({ theme: 'paper', density: 'standard' });
    const stored = await page.evaluate(() => [
      localStorage.getItem('inkwren.theme'),
      localStorage.getItem('inkwren.density'),
    ]);
    expect(stored).toEqual(['paper', 'standard']);
    await context.close();
  });

  it('announces 墨蓝 for ink, also when the current theme is pressed again, and 标准 for standard', async () => {
    const { context, page, frame } = await openApp({ fakeClock: true });
    await frame.navigate('设置');
    const settings = new SettingsPageObject(page);
    await settings.section('外观');
    await settings.themeCard('墨蓝').click();
    await expectText(frame.toast, '已切换到「墨蓝」主题');
    await page.clock.runFor(3000);
    expect(await frame.toastShown()).toBe(false);
    await settings.themeCard('墨蓝').click();
    expect(await frame.toastShown()).toBe(true);
    await settings.densityOption('标准').click();
    await expectText(frame.toast, '界面密度：标准');
    expect(await frame.rootAttributes()).toEqual({ theme: 'ink', density: 'standard' });
    await context.close();
  });

  it('gives the amber panels their tint while fixed white grounds stay white', async () => {
    const { context, page, frame } = await openApp();
    await frame.navigate('设置');
    await new SettingsPageObject(page).section('外观');
    await new SettingsPageObject(page).themeCard('暖陶').click();
    await new SettingsPageObject(page).section('关于');
    const ground = (selector: string) =>
      page.evaluate((s) => getComputedStyle(document.querySelector(s)!).backgroundColor, selector);
    // The colour glides for 0.22 s; wait for it to settle.
    await expect.poll(() => ground('.side')).toBe('rgb(255, 253, 248)');
    const colours = { button: await ground('.btn'), paletteBox: await ground('.cmdk-box') };
    expect([colours.button, colours.paletteBox]).toEqual(['rgb(255, 255, 255)', 'rgb(255, 255, 255)']);
    await context.close();
  });
});

describe('product introduction', () => {
  it('shows no rule count at all while the review service is not answering', async () => {
    const { context, page, frame } = await openApp();
    await frame.helpButton.click();
    await page.getByText('本机评审服务未应答').waitFor();
    const intro = new IntroPageObject(page);
    expect(await intro.figures()).toEqual([]);
    expect(await intro.total.count()).toBe(0);
    expect(await page.locator('.asm-result').innerText()).not.toMatch(/\d/);
    await context.close();
  });

  it('counts the rules from the packs the real review service uses', async () => {
    const review = await startReviewService(8788);
    try {
      const asked = await fetch(`${review.url}/v1/packs`, { headers: { Authorization: `Bearer ${review.token}` } });
      const held = (await asked.json()) as {
        packs: { id: string; rules: number; termGroups: number }[];
      };
      const rules = held.packs.reduce((n, p) => n + p.rules, 0);
      expect(rules).toBeGreaterThan(0);
      const { context, page, frame } = await openApp();
      await frame.helpButton.click();
      const intro = new IntroPageObject(page);
      await intro.total.waitFor();
      expect(await intro.total.innerText()).toBe(rules.toLocaleString('zh-CN'));
      const counted = held.packs.flatMap((p) => (p.rules > 0 ? [p.rules] : p.termGroups > 0 ? [p.termGroups] : []));
      expect((await intro.figures()).map(Number).sort((a, b) => a - b)).toEqual(counted.sort((a, b) => a - b));
      expect(await page.locator('.asset-card').count()).toBe(held.packs.length);
      await context.close();
    } finally {
      await review.stop();
    }
  });

  it('switches the contrast cards per discipline and starts at 新闻传播学 each time', async () => {
    const { context, page, frame } = await openApp();
    await frame.helpButton.click();
    const intro = new IntroPageObject(page);
    expect(await intro.tab('新闻传播学').getAttribute('aria-selected')).toBe('true');
    expect(await intro.passages()).toEqual([
      '「新闻消费」这一概念在本文中如何使用？',
      '本文采用“算法推荐”作为分析对象。',
    ]);

    await intro.tab('哲学').click();
    expect(await intro.passages()).toEqual(['本文讨论“自由”概念。', '本文认为该论证成立。']);
    expect(await frame.crumb.innerText()).toBe('产品介绍');

    await page.getByRole('button', { name: '← 返回设置' }).click();
    expect(await frame.crumb.innerText()).toBe('设置');
    await page.getByRole('button', { name: '关于', exact: true }).click();
    await page.getByRole('button', { name: '查看方法论与对照' }).click();
    expect(await intro.tab('新闻传播学').getAttribute('aria-selected')).toBe('true');
    await page.getByRole('button', { name: '返回工作台' }).click();
    expect(await frame.crumb.innerText()).toBe('工作台');
    await context.close();
  });
});

describe('window size', () => {
  it('stacks the settings grid and halves the theme grid on a narrow window', async () => {
    const { context, page, frame } = await openApp({ viewport: { width: 880, height: 580 } });
    await frame.navigate('设置');
    await new SettingsPageObject(page).section('外观');
    const columns = (selector: string) =>
      page.evaluate(
        (s) => getComputedStyle(document.querySelector(s)!).gridTemplateColumns.split(' ').length,
        selector,
      );
    expect(await columns('.set-grid')).toBe(1);
    expect(await columns('.theme-grid')).toBe(2);
    await context.close();
  });

  it.each([
    ['standard', '18px'],
    ['compact', '20px'],
    ['cozy', '32px'],
  ])('a low window gives the %s density its top spacing of %s', async (density, padding) => {
    const { context, page } = await openApp({ viewport: { width: 1100, height: 580 } });
    await page.evaluate((d) => document.documentElement.setAttribute('data-density', d), density);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('.content')!).paddingTop)).toBe(padding);
    await context.close();
  });
});

async function expectText(locator: import('playwright-core').Locator, text: string): Promise<void> {
  await expect.poll(() => locator.innerText()).toBe(text);
}

async function expectClass(locator: import('playwright-core').Locator, name: string): Promise<void> {
  await expect.poll(async () => ((await locator.getAttribute('class')) ?? '').split(' ')).toContain(name);
}
