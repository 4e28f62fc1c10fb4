import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { docx, para } from '../intake/testing/docxBuilder';
import { messages, warningTexts } from '../intake/analyzeText';
import { encryptedDocxMessage, invalidDocxMessage } from '../records';
import { startFakeReviewService, never } from '../review/testing/fakeReviewService';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';

let session: AppSession;
beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
});

async function openIntake(): Promise<{ page: Page; intake: IntakePage; close: () => Promise<void> }> {
  const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
  await page.goto(session.server.url);
  const intake = new IntakePage(page);
  await intake.open();
  return { page, intake, close: () => context.close() };
}

/** A thesis with two chapters, a section, 1,234 words, three references and one figure. */
async function thesis(): Promise<Uint8Array> {
  return docx(
    para('数字平台时代的新闻消费研究') +
      para('第一章 绪论') +
      para('研'.repeat(582)) +
      para('1.1 研究背景') +
      para('究'.repeat(400)) +
      para('第二章 方法', { after: '<w:r><w:drawing/></w:r>' }) +
      para('法'.repeat(200)) +
      para('参考文献') +
      para('[1] 张三. 传播研究[J]. 2020.') +
      para('[2] 李四. 平台研究[J]. 2021.') +
      para('[3] 王五. 算法研究[J]. 2022.'),
  );
}

const initialSummary = [
  '未选择',
  '—',
  '—',
  '新闻传播学 × CSSCI',
  '中文',
  '实证研究 · 问卷',
  '0 个 / 3 项',
  '评审服务不可用，只能生成模拟结果',
];

describe('choices', () => {
  it('starts with the journal template, the default choices and a disabled start button', async () => {
    const { intake, close } = await openIntake();
    expect(await intake.highlightedTemplates()).toEqual(['期刊投稿']);
    expect(await intake.summaryValues()).toEqual(initialSummary);
    expect(await intake.chosen('论文语言')).toEqual(['中文']);
    expect(await intake.startButton.innerText()).toBe('开始评审');
    expect(await intake.startButton.isDisabled()).toBe(true);
    await close();
  });

  it('applies a template with its toast, and keeps it highlighted when a field is changed by hand', async () => {
    const { intake, close } = await openIntake();
    await intake.template('学位论文').click();
    expect(await intake.toast.innerText()).toBe('已套用模板：学位论文');
    expect(await intake.chosen('目标层级')).toEqual(['硕士']);
    await intake.chip('目标层级', '博士').click();
    await intake.chip('论文语言', '英文').click();
    expect(await intake.highlightedTemplates()).toEqual(['学位论文']);
    expect((await intake.summaryValues()).slice(3, 5)).toEqual(['新闻传播学 × 博士', '英文']);

    await intake.template('期刊投稿').click();
    await intake.template('期刊投稿').click();
    expect(await intake.toast.innerText()).toBe('已套用模板：期刊投稿');
    expect(await intake.chosen('目标层级')).toEqual(['CSSCI']);
    expect(await intake.chosen('论文语言')).toEqual(['英文']);
    await close();
  });

  it('toggles knowledge bases and checks, counts them, keeps them while the advanced card is closed, and lets an empty choice start', async () => {
    const { intake, close } = await openIntake();
    await intake.choose('Thesis.docx', await thesis());
    await intake.fileRow.waitFor();
    await intake.toggleAdvanced();
    // Nothing is compared with a knowledge base, so none is chosen to begin with.
    expect(await intake.chosen('知识库比对')).toEqual([]);
    for (const check of ['水平评估', '结构润色', '参考文献审查']) await intake.chip('检测项', check).click();
    expect((await intake.summaryValues())[6]).toBe('0 个 / 0 项');
    expect(await intake.startButton.isEnabled()).toBe(true);
    await intake.chip('知识库比对', '自建库').click();
    await intake.chip('知识库比对', '中文期刊库').click();
    await intake.toggleAdvanced();
    await intake.toggleAdvanced();
    expect(await intake.chosen('知识库比对')).toEqual(['中文期刊库', '自建库']);
    expect((await intake.summaryValues())[6]).toBe('2 个 / 0 项');
    await close();
  });
});

describe('analysing a file', () => {
  it('shows the file row, the grouped counts and the toast after choosing a file', async () => {
    const { page, intake, close } = await openIntake();
    await intake.choose('Thesis.DOCX', await thesis());
    await intake.fileRow.waitFor();
    expect(await intake.fileRow.locator('.file-t').innerText()).toBe('Thesis.DOCX');
    expect(await intake.fileRow.locator('.file-s').innerText()).toMatch(/^1,234 字 · 2 章 1 节 · 3 条文献 · \d+ ms$/);
    expect(await intake.toast.innerText()).toBe('解析完成：2 章 · 1,234 字');
    expect((await intake.summaryValues()).slice(0, 3)).toEqual(['1 篇', '1,234 字 · 2 章', '3 条']);
    expect(await intake.warningBox.count()).toBe(0);
    expect(await intake.startButton.isEnabled()).toBe(true);
    await page.screenshot({ path: '/tmp/intake-analysed-e2e.png' });

    await intake.fileRow.getByRole('button', { name: '移除' }).click();
    expect(await intake.zoneState()).toBe('empty');
    expect(await intake.summaryValues()).toEqual(initialSummary);
    expect(await intake.startButton.isDisabled()).toBe(true);
    await close();
  });

  it('lists the three warnings in their fixed order and still lets the review start', async () => {
    const { intake, close } = await openIntake();
    await intake.choose('plain.docx', await docx(para('只有正文的一段文字')));
    await intake.warningBox.waitFor();
    expect(await intake.warningBox.locator('div').allInnerTexts()).toEqual(
      [warningTexts.noHeadings, warningTexts.noReferences, warningTexts.noFigures].map((w) => `⚠ ${w}`),
    );
    expect(await intake.startButton.isEnabled()).toBe(true);
    await close();
  });

  it('analyses the same file chosen twice in a row twice', async () => {
    const { intake, close } = await openIntake();
    const analyses = await intake.countAnalyses();
    const bytes = await thesis();
    await intake.choose('same.docx', bytes);
    await intake.fileRow.waitFor();
    expect(await intake.chooser.inputValue()).toBe('');
    await intake.choose('same.docx', bytes);
    await intake.settled();
    await intake.fileRow.waitFor();
    expect(await analyses()).toBe(2);
    await close();
  });

  it('shows a failure in the error box, drops the previous analysis, and reopens the chooser from it', async () => {
    const { page, intake, close } = await openIntake();
    await intake.choose('good.docx', await thesis());
    await intake.fileRow.waitFor();
    await intake.dropFiles([{ name: 'paper.doc', bytes: new Uint8Array([1, 2, 3]) }]);
    await intake.errorBox.waitFor();
    expect(await intake.errorBox.innerText()).toBe(`解析失败\n${messages.oldFormat}\n重新选择`);
    expect(await intake.zoneState()).toBe('empty');
    expect(await intake.startButton.isDisabled()).toBe(true);
    expect((await intake.summaryValues())[0]).toBe('未选择');
    await page.screenshot({ path: '/tmp/intake-error.png' });

    const [dialog] = await Promise.all([
      page.waitForEvent('filechooser'),
      intake.errorBox.getByRole('button', { name: '重新选择' }).click(),
    ]);
    await dialog.setFiles({
      name: 'good.docx',
      mimeType: 'application/octet-stream',
      buffer: Buffer.from(await thesis()),
    });
    await intake.fileRow.waitFor();
    expect(await intake.errorBox.count()).toBe(0);
    await close();
  });

  it.each([
    ['a file that is no zip', () => new TextEncoder().encode('not a zip'), invalidDocxMessage],
    [
      'a password-protected document',
      () => new Uint8Array(readFileSync(new URL('../../fixtures/docx-real/neg-encrypted-agile.docx', import.meta.url))),
      encryptedDocxMessage,
    ],
  ])('tells the user what to do with %s, through the analysis worker', async (_, bytes, message) => {
    const { intake, close } = await openIntake();
    await intake.choose('broken.docx', bytes());
    await intake.errorBox.waitFor();
    expect(await intake.errorBox.innerText()).toBe(`解析失败\n${message}\n重新选择`);
    await close();
  });
});

describe('drops', () => {
  it('analyses the first file of a drop on the zone and ignores a drop without files', async () => {
    const { intake, close } = await openIntake();
    const analyses = await intake.countAnalyses();
    expect(await intake.dropFiles([])).toBe(true);
    expect(await analyses()).toBe(0);
    expect(await intake.zoneState()).toBe('empty');

    await intake.dropFiles([
      { name: 'first.docx', bytes: await thesis() },
      { name: 'second.doc', bytes: new Uint8Array(4) },
    ]);
    await intake.fileRow.waitFor();
    expect(await intake.fileRow.locator('.file-t').innerText()).toBe('first.docx');
    await close();
  });

  it('reads a host drop on the zone once from its address, and ignores one beside the zone', async () => {
    const { page, intake, close } = await openIntake();
    const bytes = await thesis();
    const served: string[] = [];
    await page.route('**/_host/drop/**', async (route: Route) => {
      const path = new URL(route.request().url()).pathname;
      served.push(path);
      if (path !== '/_host/drop/t1' || served.filter((p) => p === path).length > 1) {
        return route.fulfill({ status: 410, body: 'unexpected host drop request' });
      }
      return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: Buffer.from(bytes) });
    });

    await intake.hostDrop([{ name: 'elsewhere.docx', size: bytes.byteLength, url: '/_host/drop/t0' }], { x: 2, y: 2 });
    await intake.hostDrop([
      { name: '宿主拖入.docx', size: bytes.byteLength, url: '/_host/drop/t1' },
      { name: 'ignored.docx', size: 1, url: '/_host/drop/t2' },
    ]);
    await intake.fileRow.waitFor();
    expect(await intake.fileRow.locator('.file-t').innerText()).toBe('宿主拖入.docx');
    expect(served).toEqual(['/_host/drop/t1']);
    await close();
  });

  it('refuses clicks while an analysis runs, shows the busy state, and accepts the next drop', async () => {
    const { page, intake, close } = await openIntake();
    const bytes = await thesis();
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/_host/drop/slow', async (route) => {
      await held;
      await route.fulfill({ status: 200, body: Buffer.from(bytes) });
    });
    const openings = await intake.countChooserOpenings();

    await intake.hostDrop([{ name: 'slow.docx', size: bytes.byteLength, url: '/_host/drop/slow' }]);
    await intake.zone.getByText('正在解析文档…').waitFor();
    expect(await intake.zone.innerText()).toContain('读取章节结构 / 统计字数 / 定位参考文献');
    expect(await intake.startButton.innerText()).toBe('解析中…');
    expect(await intake.startButton.isDisabled()).toBe(true);
    await intake.zone.click();
    expect(await openings()).toBe(0);
    await page.screenshot({ path: '/tmp/intake-analysing.png' });

    release();
    await intake.settled();
    expect(await intake.fileRow.locator('.file-t').innerText()).toBe('slow.docx');
    expect(await intake.startButton.innerText()).toBe('开始评审');
    await intake.zone.click();
    expect(await openings()).toBe(1);
    await intake.fileRow.getByRole('button', { name: '更换' }).click();
    expect(await openings()).toBe(2);
    await intake.fileRow.getByRole('button', { name: '移除' }).click();
    expect(await openings()).toBe(2);
    expect(await intake.zoneState()).toBe('empty');
    await intake.zone.click();
    expect(await openings()).toBe(3);
    await close();
  });

  it('shows the file that arrived last when a drop overtakes a running analysis', async () => {
    const { page, intake, close } = await openIntake();
    const bytes = await thesis();
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/_host/drop/slow', async (route) => {
      await held;
      await route.fulfill({ status: 200, body: Buffer.from(bytes) });
    });
    await intake.hostDrop([{ name: 'slow.docx', size: bytes.byteLength, url: '/_host/drop/slow' }]);
    await intake.zone.getByText('正在解析文档…').waitFor();
    await intake.dropFiles([{ name: 'fast.docx', bytes }]);
    // The later file is done, but the earlier one still runs: the page stays busy.
    expect(await intake.startButton.innerText()).toBe('解析中…');
    release();
    await intake.settled();
    expect(await intake.fileRow.locator('.file-t').innerText()).toBe('fast.docx');
    expect(await intake.startButton.isEnabled()).toBe(true);
    await close();
  });
});

describe('starting', () => {
  it('hands the configuration to the frame, which submits it, and a later visit starts afresh', async () => {
    const service = await startFakeReviewService();
    try {
      service.answerSubmissions({ status: 201, wait: never });
      const { page, intake, close } = await openIntake();
      await intake.template('学位论文').click();
      await intake.chip('目标层级', '博士').click();
      await intake.chip('论文类型', '质性研究').click();
      await intake.chip('论文语言', '英文').click();
      await intake.toggleAdvanced();
      await intake.chip('参考文献格式', 'APA 7').click();
      await page.getByRole('textbox', { name: '补充说明' }).fill('导师要求本周五前改完');
      await page.getByRole('combobox', { name: '学科' }).selectOption('社会学');
      expect((await intake.summaryValues()).slice(3, 6)).toEqual(['社会学 × 博士', '英文', '质性研究']);
      await intake.choose('Thesis.docx', await thesis());
      await intake.fileRow.waitFor();

      await intake.startButton.click();
      await service.requestCount(1);
      const body = JSON.parse(service.requests[0].body.toString('utf8'));
      expect(body.docId).toBe('数字平台时代的新闻消费研究-1234-11');
      expect(body.config).toMatchObject({ reportFormat: 'APA 7', language: 'en', target: '博士' });
      expect(body.stats).toEqual({ words: 1234, chapters: 2, references: 3 });
      expect(body.paragraphs[0]).toEqual({ i: 0, chapter: '前置', text: '数字平台时代的新闻消费研究' });
      expect(body.paragraphs[2]).toEqual({ i: 2, chapter: '第一章 绪论', text: '研'.repeat(582) });
      expect(service.unexpected).toEqual([]);
      await page.locator('.crumb', { hasText: '工作台' }).waitFor();

      await intake.open();
      expect(await intake.summaryValues()).toEqual(initialSummary);
      expect(await intake.highlightedTemplates()).toEqual(['期刊投稿']);
      expect(await intake.zoneState()).toBe('empty');
      await close();
    } finally {
      await service.close();
    }
  });
});

describe('keyboard', () => {
  it('makes each single choice a radio group with one checked chip that the arrow keys move', async () => {
    const { page, intake, close } = await openIntake();
    const level = page.getByRole('radiogroup', { name: '目标层级' });
    const checked = () => level.getByRole('radio', { checked: true }).allInnerTexts();
    expect(await checked()).toEqual(['CSSCI']);
    await intake.chip('目标层级', 'CSSCI').focus();
    await page.keyboard.press('ArrowRight');
    expect(await checked()).toEqual(['SSCI']);
    await page.keyboard.press('ArrowRight');
    expect(await checked()).toEqual(['本科']);
    expect(await level.getByRole('radio', { name: '本科' }).evaluate((el) => el === document.activeElement)).toBe(true);
    await page.keyboard.press('ArrowUp');
    expect(await checked()).toEqual(['SSCI']);
    expect((await intake.summaryValues())[3]).toBe('新闻传播学 × SSCI');
    // Only the checked chip is a tab stop.
    expect(await level.locator('[tabindex="0"]').allInnerTexts()).toEqual(['SSCI']);
    await close();
  });

  it('starts the review with Ctrl Enter only while the start button is enabled', async () => {
    const service = await startFakeReviewService();
    try {
      service.answerSubmissions({ status: 201, wait: never });
      const { page, intake, close } = await openIntake();
      await page.keyboard.press('Control+Enter');
      expect(await page.locator('.crumb').innerText()).toBe('新建评审');
      await intake.choose('Thesis.docx', await thesis());
      await intake.fileRow.waitFor();
      await page.keyboard.press('Control+Enter');
      await service.requestCount(1);
      await page.locator('.crumb', { hasText: '工作台' }).waitFor();
      expect(service.unexpected).toEqual([]);
      await close();
    } finally {
      await service.close();
    }
  });
});
