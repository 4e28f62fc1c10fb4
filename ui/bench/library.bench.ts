/**
 * The stored library at size: 200 papers × 3 versions × 60 issues in Chromium's IndexedDB, written in
 * the first store layout (records only) so the first start upgrades it. Prints the store size, the
 * upgrade's time, the time from the script's start to the library's first paint against an empty
 * store, the stages of that start (the app's User Timing marks: store opened, summaries read and
 * checked, library handed to the frame, every full record read in the background) and the time of
 * one status-change write. Asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/library.bench.ts
 */
import { afterAll, beforeAll, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { startSession, type AppSession } from '../e2e/harness';

const PAPERS = 200;
const VERSIONS = 3;
const ISSUES = 60;
const RUNS = 7;

let session: AppSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Records when the frame first draws, measured from the start of the app's script. */
function markFirstPaint() {
  const w = window as unknown as { __paint?: number; __scriptStart?: number };
  new MutationObserver((_, observer) => {
    if (w.__scriptStart === undefined) {
      const script = (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find((e) =>
        e.name.endsWith('.js'),
      );
      if (script) w.__scriptStart = script.responseEnd;
    }
    if (document.querySelector('.app')) {
      observer.disconnect();
      requestAnimationFrame(() => (w.__paint = performance.now()));
    }
  }).observe(document, { childList: true, subtree: true });
}

async function openEmpty(): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
  await context.addInitScript(markFirstPaint);
  await page.goto(session.server.url);
  await page.locator('aside.side').waitFor();
  // Leave the first-run mark but no papers: the empty store the figures compare against.
  await page.locator('aside.side .nav-item', { hasText: '论文库' }).click();
  await page.getByRole('button', { name: '移除示例论文' }).click();
  await page.waitForTimeout(300);
  return { context, page };
}

/** The marks the app sets while it starts, in order. */
const stages = [
  'app:start',
  'library:open',
  'library:opened',
  'library:read',
  'library:checked',
  'library:loaded',
  'library:records',
];

/**
 * Each run starts the app in a new page (a new renderer, as a real start has), so no run pays for
 * collecting the heap of the one before.
 */
async function paintTimes(context: BrowserContext): Promise<number> {
  const times: number[] = [];
  const marks: Record<string, number[]> = {};
  for (let i = 0; i < RUNS; i++) {
    const page = await context.newPage();
    await page.goto(session.server.url);
    await page.locator('aside.side').waitFor();
    await page.waitForFunction(() => (window as unknown as { __paint?: number }).__paint !== undefined);
    await page.waitForFunction(() => performance.getEntriesByName('library:records', 'mark').length > 0);
    const run = await page.evaluate((names) => {
      const w = window as unknown as { __paint: number; __scriptStart: number };
      const at = (name: string) => performance.getEntriesByName(name, 'mark')[0]?.startTime;
      return {
        paint: w.__paint - w.__scriptStart,
        marks: names.map((name) => [name, (at(name) ?? NaN) - w.__scriptStart] as const),
      };
    }, stages);
    await page.close();
    times.push(run.paint);
    for (const [name, t] of run.marks) (marks[name] ??= []).push(t);
  }
  console.log(
    `  stages (ms after script start, medians): ${stages.map((name) => `${name} ${median(marks[name]).toFixed(0)}`).join(' · ')}`,
  );
  return median(times);
}

/**
 * Writes the large library straight into a new store in the first layout (records, order, first-run
 * mark; no summaries), from a page of the app's origin that does not run the app, then starts the app
 * on it once: that start upgrades the store. Returns the upgrade's time.
 */
async function fill(page: Page): Promise<number> {
  await page.route('**/fill-store', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
  await page.goto(`${session.server.url}fill-store`);
  await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const req = indexedDB.deleteDatabase('inkwren');
        req.onsuccess = resolve;
        req.onerror = () => reject(req.error);
      }),
  );
  await page.evaluate(
    async ({ papers, versions, issues }) => {
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const req = indexedDB.open('inkwren', 1);
        req.onupgradeneeded = () => {
          req.result.createObjectStore('papers', { keyPath: 'id' });
          req.result.createObjectStore('meta');
          req.result.createObjectStore('aside', { autoIncrement: true });
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error);
      });
      const tx = db.transaction(['papers', 'meta'], 'readwrite');
      const order: string[] = [];
      for (let p = 0; p < papers; p++) {
        const id = `p${1_700_000_000_000 + p}`;
        order.push(id);
        const vs = Array.from({ length: versions }, (_, k) => ({
          id: `${id}v${k + 1}`,
          v: k + 1,
          date: '刚刚',
          dateMs: 1_700_000_000_000 + k,
          score: 70 + k,
          mode: k === 0 ? '初检' : '复审',
          note: `第 ${k + 1} 版`,
          dims: ['选题价值', '文献综述', '理论框架', '研究方法', '数据分析', '写作规范', '创新贡献'].map((name) => ({
            name,
            value: 14,
          })),
          provenance: { kind: 'service', packs: [{ id: 'core', version: '1.0.0' }], notices: [], ruleCounts: [] },
          issues: Array.from({ length: issues }, (_, n) => ({
            id: `i${n}`,
            sev: (['P0', 'P1', 'P2'] as const)[n % 3],
            title: `第 ${n} 条问题：句子过长，建议拆分为两句以便阅读`,
            chapter: `第 ${(n % 6) + 1} 章`,
            source: '语言润色',
            quote: '在考虑到平台算法推荐机制对用户内容选择行为的长期影响以及由此带来的信息环境变化的情况下……'.repeat(2),
            clause: '学科包 新传-语言-11「单句不超过 60 字」',
            advice: '拆分长句，把条件状语独立成句；每段至少一句短句作为节奏锚点。',
            rewrite: '平台算法会长期影响用户的内容选择，并改变其信息环境。在此背景下……',
            status: 'open',
            paragraph: n,
          })),
        }));
        tx.objectStore('papers').put({
          id,
          schema: 1,
          paper: {
            id,
            title: `论文 ${p}`,
            disc: '新闻传播学',
            target: '硕士',
            type: '实证研究 · 问卷',
            words: 30000,
            chapters: 6,
            refCount: 50,
            updatedAt: '刚刚',
            updatedAtMs: 1_700_000_000_000,
            versions: vs,
          },
        });
      }
      tx.objectStore('meta').put(order, 'order');
      tx.objectStore('meta').put(true, 'seeded');
      await new Promise((resolve, reject) => {
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
    },
    { papers: PAPERS, versions: VERSIONS, issues: ISSUES },
  );
  await page.unroute('**/fill-store');
  await page.goto(session.server.url);
  await page.waitForFunction(() => performance.getEntriesByName('library:loaded', 'mark').length > 0, undefined, {
    timeout: 120_000,
  });
  return page.evaluate(() => {
    const at = (name: string) => performance.getEntriesByName(name, 'mark')[0]?.startTime ?? NaN;
    return at('library:read') - at('library:open');
  });
}

/** One status change as the store writes it: the changed paper's record in its own transaction. */
async function statusWriteMs(page: Page): Promise<number> {
  return page.evaluate(async (runs) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open('inkwren');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    const record = await new Promise<{ paper: { versions: { issues: { status: string }[] }[] } }>((resolve) => {
      const req = db.transaction('papers').objectStore('papers').get('p1700000000000');
      req.onsuccess = () => resolve(req.result);
    });
    const times: number[] = [];
    for (let i = 0; i < runs; i++) {
      const latest = record.paper.versions[record.paper.versions.length - 1];
      latest.issues[i % latest.issues.length].status = i % 2 ? 'fixed' : 'ignored';
      const start = performance.now();
      const tx = db.transaction('papers', 'readwrite');
      tx.objectStore('papers').put(record);
      await new Promise((resolve) => (tx.oncomplete = resolve));
      times.push(performance.now() - start);
    }
    db.close();
    return times.sort((a, b) => a - b)[Math.floor(times.length / 2)];
  }, 21);
}

it('prints the figures of a large stored library', async () => {
  const { context, page } = await openEmpty();
  const empty = await paintTimes(context);
  const upgrade = await fill(page);
  const full = await paintTimes(context);
  const cards = await page.evaluate(() => document.querySelector('.nav-item .nav-num')?.textContent);
  const usage = await page.evaluate(async () => (await navigator.storage.estimate()).usage ?? 0);
  const write = await statusWriteMs(page);
  console.log(
    [
      `library ${PAPERS} papers × ${VERSIONS} versions × ${ISSUES} issues (${cards} shown)`,
      `  store size (storage estimate): ${(usage / 1024 / 1024).toFixed(1)} MiB`,
      `  first start on the old layout: upgrade (summaries built) ${upgrade.toFixed(0)} ms`,
      `  script start → first paint, empty store: ${empty.toFixed(1)} ms (median of ${RUNS})`,
      `  script start → first paint, full store:  ${full.toFixed(1)} ms (+${(full - empty).toFixed(1)} ms)`,
      `  one status-change write (median of 21): ${write.toFixed(2)} ms`,
    ].join('\n'),
  );
  await context.close();
});
