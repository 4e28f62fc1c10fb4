import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { startSession, type AppSession } from './harness';
import { AssetCenter } from './assetCenter';
import { startFakeReviewPacksService, type FakeReviewPacksService } from './fakeReviewPacksService';
import {
  emptyContent,
  sha256Hex,
  startFakeAssetService,
  type FakeAssetService,
} from '../assets/testing/fakeAssetService';

let session: AppSession;
let service: FakeAssetService;
// Installed packs are handed to the review service; this one takes them all.
let reviewPacks: FakeReviewPacksService;
let context: BrowserContext;
let page: Page;
let center: AssetCenter;
let pageErrors: string[];

/** The browser here may be slow to start; waits are generous and end as soon as the value shows. */
const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 15_000, interval: 50 });

beforeAll(async () => {
  [session, service, reviewPacks] = await Promise.all([
    startSession(),
    startFakeAssetService(),
    startFakeReviewPacksService(),
  ]);
});
afterAll(async () => {
  await Promise.all([session?.close(), service?.close(), reviewPacks?.close()]);
  expect(reviewPacks.unexpected).toEqual([]);
});

const bytesOf = (length: number, seed: number) => Uint8Array.from({ length }, (_, i) => (i * seed + 1) % 256);

const catalogue = [
  { id: 'kb-xw', kind: 'kb', name: '新闻传播学知识库', version: '3.3.0', notes: '新增 312 条退稿原因', seed: 3 },
  { id: 'kb-new', kind: 'kb', name: '教育学知识库', version: '0.1.0', notes: '首个公开版本', seed: 5 },
  { id: 'skill-xw-cssci', kind: 'skill', name: '新闻学 CSSCI 评审', version: '2.4.1', notes: '', seed: 7 },
  { id: 'norm-gbt7714', kind: 'norm', name: 'GB/T 7714 著录', version: '2.2.0', notes: '图表题注校验', seed: 9 },
];

function publishCatalogue(): void {
  const content = emptyContent();
  const items = catalogue.map(({ seed, ...fields }) => {
    const bytes = bytesOf(4096 + seed, seed);
    content.assets[`${fields.id}/${fields.version}`] = { bytes };
    return { ...fields, size: bytes.length, sha256: sha256Hex(bytes), releasedAt: '2024-10-15' };
  });
  content.manifests.stable = { body: { items, at: '2024-10-16T09:30:15Z' } };
  content.client = { body: { latest: '0.7.0', minSupported: '0.5.0', notes: '', url: '' } };
  service.content = content;
}

/** This machine's clock in the page: dates the synchronisation. Timers run as usual. */
const syncClock = new Date(2026, 11, 17, 9, 41, 5);

async function openApp(options: { seed: boolean; existing?: BrowserContext }): Promise<void> {
  if (options.existing) {
    context = options.existing;
    page = await context.newPage();
  } else {
    ({ context, page } = await session.open());
  }
  await page.clock.setFixedTime(syncClock);
  pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  if (options.seed) await AssetCenter.seedServer(page, service.url);
  await AssetCenter.recordOpenedWindows(page);
  center = new AssetCenter(page);
  await page.goto(session.server.url);
}

beforeEach(() => {
  publishCatalogue();
  reviewPacks.reset();
  service.requests.length = 0;
});
afterEach(async () => {
  await context?.close();
  expect(pageErrors).toEqual([]);
  expect(service.unexpected.splice(0)).toEqual([]);
});

describe('asset center against the asset service', () => {
  it('keeps the time of the last synchronisation over a restart when the service is then down', async () => {
    await openApp({ seed: true });
    await center.open();
    await poll(() => center.figure('上次同步').value.innerText()).toBe('09:41:05');
    const kept = context;
    await page.close();
    service.content.manifests.stable = { status: 503 };
    await openApp({ seed: true, existing: kept });
    await center.open();
    await poll(() => center.figure('服务状态').detail.innerText()).toBe('连接失败：HTTP 503');
    expect(await center.figure('上次同步').value.innerText()).toBe('09:41:05');
    expect(await center.figure('上次同步').detail.innerText()).toBe('2026-12-17');
  });

  it("keeps a refusal on the pack's card after the toast, naming the file at fault", async () => {
    const refusal = '评审包 kb-xw/3.3.0.json 未通过校验：kb-xw 的 disciplines/x.json 缺少 discipline';
    reviewPacks.refuse['kb-xw'] = refusal;
    await openApp({ seed: true });
    await center.open();
    const card = center.card('新闻传播学知识库');
    await card.action.click();
    await poll(() => center.toast.textContent()).toBe(refusal);
    await poll(() => page.locator('.toast.show').count()).toBe(0);
    expect(await card.failure.innerText()).toBe(refusal);
    expect(await card.badge.innerText()).toBe('可更新');

    delete reviewPacks.refuse['kb-xw'];
    await card.action.click();
    await poll(() => card.badge.innerText()).toBe('已最新');
    expect(await card.failure.count()).toBe(0);
  });

  it('shows figures, groups, badges and buttons after the silent start synchronisation', async () => {
    await openApp({ seed: true });
    await poll(() => center.navBadge.textContent()).toBe('3');
    await poll(() => center.updatePill.textContent()).toBe('↑ 3 项更新');
    await center.open();

    // What is in use (the five packs the review service holds), not what this service offers.
    expect(await center.figure('已安装资产').value.innerText()).toBe('5 项');
    expect(await center.figure('已安装资产').detail.innerText()).toBe('覆盖 3 类');
    expect(await center.figure('可更新').value.innerText()).toBe('3 项');
    expect(await center.figure('可更新').detail.innerText()).toBe('建议保持最新');
    expect(await center.figure('服务状态').value.innerText()).toBe('已连接');
    expect(await center.figure('服务状态').detail.innerText()).toBe('已连接 · 4 项资产 · 3 项可更新');
    // When this machine synchronised, not when the service built its manifest (2024-10-16 09:30:15).
    expect(await center.figure('上次同步').value.innerText()).toBe('09:41:05');
    expect(await center.figure('上次同步').detail.innerText()).toBe('2026-12-17');

    expect(await center.groupLabels.allInnerTexts()).toEqual(['学科知识库', '评审 Skill', '规范 Skill']);
    expect(await center.group('学科知识库').locator('em').innerText()).toBe('2 项');
    expect(
      await center
        .group('学科知识库')
        .getByRole('article')
        .evaluateAll((cards) => cards.map((c) => c.getAttribute('aria-label'))),
    ).toEqual(['新闻传播学知识库', '教育学知识库']);

    const cases = [
      ['新闻传播学知识库', 'v3.2.4 → v3.3.0', '可更新', '更新'],
      ['教育学知识库', 'v未安装 → v0.1.0', '可更新', '安装'],
      ['新闻学 CSSCI 评审', 'v2.4.1', '已最新', '详情'],
      ['GB/T 7714 著录', 'v2.1.1 → v2.2.0', '可更新', '更新'],
    ];
    for (const [name, versions, badge, action] of cases) {
      const card = center.card(name);
      expect(await card.versions.innerText()).toBe(versions);
      expect(await card.badge.innerText()).toBe(badge);
      expect(await card.action.innerText()).toBe(action);
    }
    expect(await center.card('新闻传播学知识库').root.innerText()).toContain('新增 312 条退稿原因');
    expect(await center.card('新闻传播学知识库').root.locator('.acard-foot').textContent()).toBe('4 KB·2024-10-15更新');
    expect(await center.button('全部更新（3）').isVisible()).toBe(true);
    expect(await center.emptyState.count()).toBe(0);

    await center.card('新闻学 CSSCI 评审').action.click();
    await poll(() => center.toast.textContent()).toBe('新闻学 CSSCI 评审 v2.4.1 · SHA-256 已校验');
  });

  it('installs one asset, then all, bringing the count given to the frame down to nothing', async () => {
    await openApp({ seed: true });
    await center.open();
    await center.button('全部更新（3）').waitFor();

    await center.card('新闻传播学知识库').action.click();
    await poll(() => center.toast.textContent()).toBe('新闻传播学知识库 已更新到 v3.3.0（校验通过）');
    expect(await center.card('新闻传播学知识库').badge.innerText()).toBe('已最新');
    expect(await center.card('新闻传播学知识库').versions.innerText()).toBe('v3.3.0');
    await poll(() => center.navBadge.textContent()).toBe('2');
    expect(await center.figure('服务状态').detail.innerText()).toBe('已连接 · 4 项资产 · 2 项可更新');
    expect(await center.button('全部更新（2）').isVisible()).toBe(true);

    await center.button('全部更新（2）').click();
    await poll(() => center.toast.textContent()).toBe('GB/T 7714 著录 已更新到 v2.2.0（校验通过）');
    await poll(() => center.button(/全部更新/).count()).toBe(0);
    expect(await center.navBadge.count()).toBe(0);
    expect(await center.updatePill.count()).toBe(0);
    expect(await center.figure('可更新').detail.innerText()).toBe('已是最新');
    expect(await center.figure('服务状态').detail.innerText()).toBe('已连接 · 4 项资产 · 全部已是最新');
    expect(await center.figure('已安装资产').value.innerText()).toBe('6 项');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('inkwren.installed') ?? '{}'));
    expect(stored).toMatchObject({ 'kb-xw': '3.3.0', 'kb-new': '0.1.0', 'norm-gbt7714': '2.2.0' });
  });

  it('shows the download progress midway on the badge and the bar instead of the button', async () => {
    const asset = service.content.assets['kb-new/0.1.0'];
    let release!: () => void;
    asset.gate = new Promise((resolve) => (release = resolve));
    asset.chunkSize = Math.ceil(asset.bytes.length / 2);
    await openApp({ seed: true });
    await center.open();
    const card = center.card('教育学知识库');
    try {
      await card.action.click();
      await poll(() => card.badge.innerText()).toBe('50%');
      expect(await card.badge.getAttribute('class')).toBe('badge run');
      expect(await card.action.count()).toBe(0);
      expect(await card.progress.locator('div').evaluate((bar) => (bar as HTMLElement).style.width)).toBe('50%');
    } finally {
      release();
    }
    await poll(() => center.toast.textContent()).toBe('教育学知识库 已更新到 v0.1.0（校验通过）');
    expect(await card.progress.count()).toBe(0);
    expect(await card.action.innerText()).toBe('详情');
  });

  it('returns a card to "可更新" after a digest mismatch', async () => {
    service.content.assets['kb-new/0.1.0'].bytes = bytesOf(100, 13);
    await openApp({ seed: true });
    await center.open();
    await center.card('教育学知识库').action.click();
    await poll(() => center.toast.textContent()).toBe('SHA-256 校验失败');
    expect(await center.card('教育学知识库').badge.innerText()).toBe('可更新');
    expect(await center.card('教育学知识库').action.innerText()).toBe('安装');
  });
});

describe('service settings', () => {
  it('connects through the settings panel, keeps the token out of local storage, and closes on return', async () => {
    await openApp({ seed: false });
    await center.open();
    expect(await center.figure('服务状态').value.innerText()).toBe('未连接');
    await poll(() => center.figure('服务状态').detail.innerText()).toMatch(/^连接失败：/);
    expect(await center.emptyState.isVisible()).toBe(true);

    await center.button('配置服务').click();
    expect(await center.button('收起设置').isVisible()).toBe(true);
    await center.field('资产服务地址').fill(service.url + '/');
    await center.field('访问令牌').fill('e2e-token');
    expect(await center.field('访问令牌').getAttribute('type')).toBe('password');
    await center.button('保存并同步').click();
    await poll(() => center.toast.textContent()).toBe('同步完成：3 项可更新');
    expect(await center.emptyState.count()).toBe(0);
    expect(await center.groupLabels.count()).toBe(3);

    const manifestRequest = service.requests.find((r) => r.method === 'GET' && r.url.startsWith('/v1/assets/manifest'));
    expect(manifestRequest?.headers.authorization).toBe('Bearer e2e-token');
    const storage = await page.evaluate(() => JSON.stringify(localStorage));
    expect(storage).not.toContain('e2e-token');
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('inkwren.server')!))).toEqual({
      baseUrl: service.url + '/',
      channel: 'stable',
    });

    await center.navItem('工作台').click();
    await center.open();
    expect(await center.button('服务设置').isVisible()).toBe(true);
    expect(await center.field('资产服务地址').count()).toBe(0);
  });

  it('tests the connection and reports the measured time', async () => {
    service.content.health = { body: { assets: 4, client: '0.7.0' } };
    await openApp({ seed: true });
    await center.open();
    await center.button('服务设置').click();
    await center.button('测试连接').click();
    await poll(() => center.toast.textContent()).toBe('连接成功，配置已保存');
    expect(await page.locator('.cfg-msg').innerText()).toMatch(/^连接正常 · \d+ ms · 4 项资产$/);
  });
});

describe('client release notice', () => {
  it.each([
    ['0.7.1', true],
    ['0.8.0', true],
    ['0.7', false],
    ['0.7.0', false],
  ])('shows a notice for a latest client %s: %s', async (latest, shown) => {
    service.content.client = {
      body: { latest, notes: '修复若干问题', url: 'https://downloads.example.org/inkwren.exe' },
    };
    await openApp({ seed: true });
    await center.open();
    await center.groupLabels.first().waitFor();
    expect(await center.clientNotice.count()).toBe(shown ? 1 : 0);
    if (!shown) return;
    expect(await center.clientNotice.innerText()).toContain(`客户端有新版 v${latest}`);
    expect(await center.clientNotice.innerText()).toContain('修复若干问题');
    await center.button('去下载').click();
    expect(await center.openedWindows()).toEqual([['https://downloads.example.org/inkwren.exe', '_blank']]);
  });

  it.each(['javascript:alert(document.domain)', '', 'file:///etc/passwd'])(
    'refuses to open the release address %j and says it is not configured',
    async (url) => {
      service.content.client = { body: { latest: '0.7.1', notes: '', url } };
      await openApp({ seed: true });
      await center.open();
      await center.clientNotice.waitFor();
      await center.button('去下载').click();
      await poll(() => center.toast.textContent()).toBe('下载地址未配置');
      expect(await center.openedWindows()).toEqual([]);
    },
  );
});
