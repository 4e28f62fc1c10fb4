import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { closedAddress } from '../assets/testing/fakeAssetService';
import { sampleLibrary, openIssues, latestVersion } from '../records';
import { startSession, type AppSession } from './harness';
import { DetailPageObject, openApp, sampleTitles, type OpenOptions } from './viewsPages';

let session: AppSession;
let nowhere: string;
let dir: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
  dir = mkdtempSync(join(tmpdir(), 'inkwren-reports-'));
});
afterAll(async () => {
  await session?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/**
 * Stands in for the browser's print dialog: keeps a copy of what would be printed and
 * a clipboard that records what is written to it.
 */
function printAndClipboardStub() {
  const w = window as unknown as { printed: string[]; copied: string[] };
  w.printed = [];
  w.copied = [];
  window.print = () => {
    w.printed.push(document.querySelector('.report-print')?.outerHTML ?? '');
  };
  const clipboard = { writeText: (text: string) => Promise.resolve(void w.copied.push(text)) };
  Object.defineProperty(Navigator.prototype, 'clipboard', { configurable: true, get: () => clipboard });
}

async function openDetail(title: string) {
  const options: OpenOptions = { initScript: printAndClipboardStub };
  const { context, page } = await openApp(session, nowhere, options);
  const detail = new DetailPageObject(page);
  await detail.openFromLibrary(title);
  return { context, page, detail };
}

/** Text as a reader searches it, line breaks and spaces aside; radicals in place of ideographs stay a fault. */
const squeeze = (text: string) => text.replace(/\s+/g, '');

describe('the check report in Chromium', () => {
  it('makes the check report with Ctrl D, as the head button does', async () => {
    const { context, page } = await openDetail(sampleTitles.p1);
    await page.keyboard.press('Control+d');
    await expect.poll(() => page.evaluate(() => (window as unknown as { printed: string[] }).printed.length)).toBe(1);
    await context.close();
  });

  it('prints an A4 PDF with real CJK text: the title and every open quote, in embedded fonts', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.headButton('下载报告').click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { printed: string[] }).printed.length)).toBe(1);
    expect(await detail.toastText()).toMatch(/^已打开打印：选择「另存为 PDF」保存 inkwren_检测报告_/);

    // What the print dialog was handed, printed the way its "save as PDF" does.
    await page.evaluate(() => {
      const html = (window as unknown as { printed: string[] }).printed[0];
      document.body.insertAdjacentHTML('beforeend', html);
    });
    const pdf = join(dir, 'check.pdf');
    writeFileSync(pdf, await page.pdf({ preferCSSPageSize: true, printBackground: true }));

    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    expect(info).toMatch(/Page size:.*pts \(A4\)/);
    const pages = Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
    const text = squeeze(execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }));
    const p1 = sampleLibrary.find((p) => p.title === sampleTitles.p1)!;
    expect(text).not.toMatch(/[\u2e80-\u2fdf\u31c0-\u31ef]/);
    expect(text).toContain(squeeze(p1.title));
    for (const issue of openIssues(latestVersion(p1))) expect(text).toContain(squeeze(issue.quote));
    expect(text).toContain(`第${pages}/${pages}页`);
    const fonts = execFileSync('pdffonts', [pdf], { encoding: 'utf8' });
    // Skia writes the system's CFF-based CJK faces as embedded Type 3 fonts without a name;
    // what matters is that every font is in the file and the Chinese text reads back from it.
    const rows = fonts
      .split('\n')
      .slice(2)
      .filter((line) => line.trim());
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.every((line) => / yes (yes|no ) (yes|no ) /.test(line))).toBe(true);
    await context.close();
  });

  it('shows the full report in the app, paged, from "打开完整预览"', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('报告').click();
    await page.getByRole('button', { name: '打开完整预览' }).click();
    const preview = page.getByRole('dialog', { name: '报告预览' });
    await expect.poll(() => preview.locator('.rpt-page').count()).toBeGreaterThan(0);
    const count = await preview.locator('.rpt-page').count();
    expect(await preview.locator('.rpt-foot').last().textContent()).toContain(`第 ${count} / ${count} 页`);
    expect(await preview.locator('.rpt-prov b').textContent()).toBeTruthy();
    await preview.getByRole('button', { name: '关闭' }).click();
    await expect.poll(() => preview.count()).toBe(0);
    await context.close();
  });

  it('states no file facts before a file is made', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.tab('报告').click();
    const metas = await page.locator('.rep-meta').allTextContents();
    expect(metas.every((m) => m.startsWith('PDF · A4 · 尚未生成'))).toBe(true);
    await context.close();
  });
});

describe('sharing', () => {
  it('copies the review summary, not a link', async () => {
    const { context, page, detail } = await openDetail(sampleTitles.p1);
    await detail.headButton('分享').click();
    await expect.poll(() => detail.toastText()).toBe('已复制评审摘要');
    const [copied] = await page.evaluate(() => (window as unknown as { copied: string[] }).copied);
    expect(copied).toContain(sampleTitles.p1);
    expect(copied).toContain('规范性评分 72 / 100');
    expect(copied).toContain('P0 4 条 · P1 2 条 · P2 2 条');
    expect(copied.match(/^\d\. \[P\d\]/gm)).toHaveLength(3);
    expect(copied).not.toMatch(/https?:|链接/);
    await context.close();
  });
});
