import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { closedAddress } from '../assets/testing/fakeAssetService';
import { startSession, type AppSession } from './harness';
import { DetailPageObject, LibraryPageObject, openApp, sampleTitles, type OpenOptions } from './viewsPages';

let session: AppSession;
let nowhere: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
});
afterAll(async () => {
  await session?.close();
});

const p1Issue = '研究方法没有说明抽样过程与样本量依据';
const p1Other = '核心概念「新闻消费」未做操作性定义';

async function open(options: OpenOptions = {}) {
  const { context, page } = await openApp(session, nowhere, options);
  return { context, page, library: new LibraryPageObject(page), detail: new DetailPageObject(page) };
}

async function reload(page: Page) {
  await page.reload();
  await page.locator('aside.side').waitFor();
}

interface StoredView {
  title: string;
  versions: number;
  /** The latest version's issue statuses by issue title. */
  statuses: Record<string, string>;
}

/** What the store holds now, as the next start will read it. */
function stored(page: Page): Promise<StoredView[]> {
  return page.evaluate(
    () =>
      new Promise<StoredView[]>((resolve, reject) => {
        const request = indexedDB.open('inkwren');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const all = request.result.transaction('papers').objectStore('papers').getAll();
          all.onsuccess = () => {
            request.result.close();
            type Raw = { paper: { title: string; versions: { issues: { title: string; status: string }[] }[] } };
            resolve(
              (all.result as Raw[]).map(({ paper }) => ({
                title: paper.title,
                versions: paper.versions.length,
                statuses: Object.fromEntries(
                  (paper.versions.at(-1)?.issues ?? []).map((issue) => [issue.title, issue.status]),
                ),
              })),
            );
          };
          all.onerror = () => reject(all.error);
        };
      }),
  );
}

/** One stored paper by title, once the store holds it. */
async function storedPaper(page: Page, title: string): Promise<StoredView | undefined> {
  return (await stored(page)).find((paper) => paper.title === title);
}

async function markFixed(detail: DetailPageObject, title: string) {
  await detail.tab('问题').click();
  await detail.segButton('待改').click();
  await detail.row(title).click();
  await detail.drawerButton('✓ 标为已改').click();
  await detail.drawerButton('关闭').click();
}

/** Whether the detail page lists the issue under the "已改" filter. */
async function statusOf(detail: DetailPageObject, title: string): Promise<string> {
  await detail.tab('问题').click();
  await detail.segButton('已改').click();
  await detail.issueRows.first().waitFor();
  return (await detail.row(title).count()) === 1 ? '已改' : '未改';
}

async function exportLibrary(page: Page): Promise<{ name: string; text: string }> {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: '导出备份' }).click(),
  ]);
  return { name: download.suggestedFilename(), text: readFileSync((await download.path())!, 'utf8') };
}

async function importText(page: Page, text: string) {
  await page.getByLabel('选择备份文件').setInputFiles({
    name: 'backup.json',
    mimeType: 'application/json',
    buffer: Buffer.from(text, 'utf8'),
  });
}

const papersOf = (text: string) => (JSON.parse(text) as { papers: unknown[] }).papers;

describe('the stored library', () => {
  it('keeps a status change and a rename across a reload', async () => {
    const { context, page, detail } = await open();
    await detail.openFromLibrary(sampleTitles.p1);
    await markFixed(detail, p1Issue);
    await detail.headButton('重命名').click();
    await page.getByRole('textbox', { name: '论文标题' }).fill('算法推荐与新闻消费（终稿）');
    await page.getByRole('button', { name: '保存' }).click();
    // Writes land in order, so once the rename is stored the status change before it is too.
    await expect
      .poll(async () => (await storedPaper(page, '算法推荐与新闻消费（终稿）'))?.statuses[p1Issue])
      .toBe('fixed');

    await reload(page);
    await detail.openFromLibrary('算法推荐与新闻消费（终稿）');
    expect(await statusOf(detail, p1Issue)).toBe('已改');
    await context.close();
  });

  it('marks the samples on first run, and removing them survives a reload', async () => {
    const { context, page, library } = await open();
    await library.open();
    expect(await page.locator('.pcard .sample-mark').allTextContents()).toEqual(['示例', '示例', '示例', '示例']);
    await page.locator('.searchbox').click();
    expect(await page.locator('.cmdk-item', { hasText: sampleTitles.p2 }).locator('span').textContent()).toBe(
      '81 分 · 示例',
    );
    await page.keyboard.press('Escape');
    await library.card(sampleTitles.p3).locator('.pcard-title').click();
    expect(await page.locator('.detail-h h2 .sample-mark').textContent()).toBe('示例');
    expect(await page.locator('.detail-h .prov').textContent()).toContain('示例');

    await library.open();
    await page.getByRole('button', { name: '移除示例论文' }).click();
    expect(await library.cards.count()).toBe(0);
    await expect.poll(() => stored(page)).toEqual([]);
    await reload(page);
    await library.open();
    expect(await library.chipTexts()).toEqual(['全部 0', '待改 0', '已达标 0', '未检测 0']);
    await context.close();
  });

  it('deletes a paper after confirmation and brings it back, stored, with 撤销', async () => {
    const { context, page, library, detail } = await open();
    await detail.openFromLibrary(sampleTitles.p2);
    await detail.headButton('删除').click();
    await page.getByRole('button', { name: '确认删除' }).click();
    await page.getByRole('heading', { name: '论文库' }).waitFor();
    expect(await library.cardTitles()).toEqual([sampleTitles.p1, sampleTitles.p3, sampleTitles.p4]);
    await page.locator('.toast').getByRole('button', { name: '撤销' }).click();
    expect(await library.cardTitles()).toEqual(Object.values(sampleTitles));

    await reload(page);
    await library.open();
    expect(await library.cardTitles()).toEqual(Object.values(sampleTitles));
    await context.close();
  });

  it('keeps a status change across a reload, and the marks give an estimate rather than a version', async () => {
    const { context, page, detail } = await open();
    await detail.openFromLibrary(sampleTitles.p1);
    await markFixed(detail, p1Issue);
    await expect.poll(async () => (await storedPaper(page, sampleTitles.p1))?.statuses[p1Issue]).toBe('fixed');

    await reload(page);
    await detail.openFromLibrary(sampleTitles.p1);
    expect(await statusOf(detail, p1Issue)).toBe('已改');
    expect(await detail.tabCount('版本')).toBe('2');
    await detail.tab('版本').click();
    expect(await page.getByTestId('marks-estimate').textContent()).toContain('仅为估算，不是评审结果');
    await context.close();
  });

  it('keeps the state and says so when a write fails, and writes the missed change with the next one', async () => {
    const { context, page, detail } = await open();
    await detail.openFromLibrary(sampleTitles.p1);
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      (window as unknown as { restorePut: () => void }).restorePut = () => (IDBObjectStore.prototype.put = put);
      IDBObjectStore.prototype.put = () => {
        throw new DOMException('磁盘写入被拒绝', 'UnknownError');
      };
    });
    await markFixed(detail, p1Issue);
    await page
      .locator('.toast', { hasText: '保存失败（磁盘写入被拒绝），改动仍保留在本次运行中' })
      .waitFor({ state: 'attached' });
    expect(await statusOf(detail, p1Issue)).toBe('已改');

    await page.evaluate(() => (window as unknown as { restorePut: () => void }).restorePut());
    await markFixed(detail, p1Other);
    await expect.poll(async () => (await storedPaper(page, sampleTitles.p1))?.statuses[p1Other]).toBe('fixed');
    await reload(page);
    await detail.openFromLibrary(sampleTitles.p1);
    expect([await statusOf(detail, p1Issue), await statusOf(detail, p1Other)]).toEqual(['已改', '已改']);
    await context.close();
  }, 120_000);
});

describe('a library kept before summaries', () => {
  /** Writes the first store layout (records only, no summaries) the way that version of the app left it. */
  function writeOldStore(arg: string) {
    const { titles } = JSON.parse(arg) as { titles: string[] };
    return new Promise<void>((resolve, reject) => {
      const request = indexedDB.open('inkwren', 1);
      request.onupgradeneeded = () => {
        request.result.createObjectStore('papers', { keyPath: 'id' });
        request.result.createObjectStore('meta');
        request.result.createObjectStore('aside', { autoIncrement: true });
      };
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const db = request.result;
        const tx = db.transaction(['papers', 'meta'], 'readwrite');
        const ids = titles.map((_, p) => `p170000000000${p}`);
        titles.forEach((title, p) => {
          const id = ids[p];
          const versions = [0, 1].map((k) => ({
            id: `${id}v${k + 1}`,
            v: k + 1,
            date: '刚刚',
            dateMs: 1_700_000_000_000 + k,
            score: 70 + k + p,
            mode: k === 0 ? '初检' : '复审',
            dims: [{ name: '写作规范', value: 14 }],
            issues: [0, 1, 2, 3, 4].map((n) => ({
              id: `i${n}`,
              sev: ['P0', 'P1', 'P2'][n % 3],
              title: `${title} 第 ${n} 条问题`,
              chapter: '第一章',
              source: '语言润色',
              quote: `引文 ${n}`,
              clause: '规则',
              advice: '建议',
              status: k === 1 && n === 0 ? 'fixed' : 'open',
            })),
          }));
          const paper = { id, title, disc: '新闻传播学', target: '硕士', type: '实证研究', words: 30000 };
          tx.objectStore('papers').put({
            id,
            schema: 1,
            paper: { ...paper, chapters: 6, refCount: 50, updatedAt: '刚刚', updatedAtMs: 1_700_000_000_000, versions },
          });
        });
        tx.objectStore('papers').put({ id: 'zz-broken', schema: 1, paper: { id: 'zz-broken' } });
        tx.objectStore('meta').put([...ids].reverse(), 'order');
        tx.objectStore('meta').put(true, 'seeded');
        tx.oncomplete = () => {
          db.close();
          resolve();
        };
        tx.onerror = () => reject(tx.error);
      };
    });
  }

  it('upgrades to summaries and keeps every paper with its versions and issues', async () => {
    const titles = ['旧库论文甲', '旧库论文乙', '旧库论文丙'];
    const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
    // A page of the app's origin that does not run the app, to leave the old store behind first.
    await page.route('**/old-store', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
    await page.goto(`${session.server.url}old-store`);
    await page.evaluate(writeOldStore, JSON.stringify({ titles }));
    await page.unroute('**/old-store');
    await page.goto(session.server.url);
    await page.locator('aside.side').waitFor();
    await page.locator('.toast', { hasText: '1 篇论文记录已损坏，已另存备查' }).waitFor({ state: 'attached' });

    const library = new LibraryPageObject(page);
    const detail = new DetailPageObject(page);
    await library.open();
    expect(await library.cardTitles()).toEqual([...titles].reverse());
    for (const title of titles) {
      await detail.openFromLibrary(title);
      expect(await detail.tabCount('版本')).toBe('2');
      await detail.tab('问题').click();
      // The latest version: one issue fixed, four open (P0 1, P1 2, P2 1), each with its full texts.
      expect(await detail.segCounts()).toEqual(['4', '1', '2', '1', '1', '0']);
      await detail.row(`${title} 第 3 条问题`).click();
      expect(await detail.drawer.textContent()).toContain('引文 3');
      await detail.drawerButton('关闭').click();
    }

    const summaries = await page.evaluate(
      () =>
        new Promise<{ version: number; ids: string[] }>((resolve, reject) => {
          const request = indexedDB.open('inkwren');
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const db = request.result;
            const keys = db.transaction('summaries').objectStore('summaries').getAllKeys();
            keys.onsuccess = () => {
              db.close();
              resolve({ version: db.version, ids: keys.result as string[] });
            };
          };
        }),
    );
    expect(summaries).toEqual({ version: 2, ids: ['p1700000000000', 'p1700000000001', 'p1700000000002'] });
    await context.close();
  });
});

describe('backup', () => {
  it('export, then import into an empty profile, gives the same library', async () => {
    const first = await open();
    await first.detail.openFromLibrary(sampleTitles.p1);
    await markFixed(first.detail, p1Issue);
    await first.library.open();
    const exported = await exportLibrary(first.page);
    expect(exported.name).toMatch(/^inkwren-论文库-\d{8}-\d{4}\.json$/);
    await first.context.close();

    const second = await open();
    await second.library.open();
    await second.page.getByRole('button', { name: '移除示例论文' }).click();
    await importText(second.page, exported.text);
    await second.page.locator('.toast', { hasText: '已导入 4 篇论文' }).waitFor();
    await reload(second.page);
    await second.library.open();
    expect(papersOf((await exportLibrary(second.page)).text)).toEqual(papersOf(exported.text));
    await second.context.close();
  });

  it.each([
    [
      'a damaged file',
      '{"format":"inkwren-library","schema":1,"papers":[{"id"',
      '文件已损坏，无法读取：不是完整的 JSON',
    ],
    ['a non-library JSON', '{"compilerOptions":{}}', '这不是 inkwren 论文库备份文件'],
    [
      'a file from a newer schema',
      '{"format":"inkwren-library","schema":99,"papers":[]}',
      '备份来自更新版本的 inkwren，请先升级再导入',
    ],
  ])('rejects %s with one message and changes nothing', async (_case, text, message) => {
    const { context, page, library } = await open();
    await library.open();
    await importText(page, text);
    await page.locator('.toast.show', { hasText: message }).waitFor();
    expect(await page.locator('.toast').textContent()).toBe(message);
    await reload(page);
    await library.open();
    expect(await library.cardTitles()).toEqual(Object.values(sampleTitles));
    await context.close();
  });
});
