import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { docx, para } from '../intake/testing/docxBuilder';
import { startFakeReviewService, type FakeReviewService } from '../review/testing/fakeReviewService';
import { SettingsPageObject } from './framePage';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { openReviewWindow } from './reviewPages';

let session: AppSession;
let service: FakeReviewService;
beforeAll(async () => {
  session = await startSession();
  service = await startFakeReviewService();
});
afterAll(async () => {
  await service?.close();
  await session?.close();
});
beforeEach(() => service.reset());
afterEach(() => expect(service.unexpected).toEqual([]));

/** A master's thesis: its cover names the degree, two numbered chapters and 致谢. */
function thesisDocx(): Promise<Uint8Array> {
  return docx(
    para('某某大学') +
      para('硕士学位论文') +
      para('短视频使用与青年公共参与') +
      para('第一章 绪论', { style: 'Heading1' }) +
      para('本文以问卷数据考察短视频使用与青年公共参与的关系。'.repeat(4)) +
      para('第二章 研究设计', { style: 'Heading1' }) +
      para('研究采用分层抽样的问卷调查。'.repeat(4)) +
      para('致谢', { style: 'Heading1' }) +
      para('感谢导师的指导。'),
  );
}

function articleDocx(): Promise<Uint8Array> {
  return docx(para('一、引言', { style: 'Heading1' }) + para('本文讨论县级融媒体中心的在地化实践。'.repeat(4)));
}

/** The configuration of the one submission the service received. */
function submittedConfig(): Record<string, unknown> {
  const posts = service.requests.filter((r) => r.method === 'POST' && r.path === '/v1/reviews');
  expect(posts).toHaveLength(1);
  return (JSON.parse(posts[0].body.toString('utf8')) as { config: Record<string, unknown> }).config;
}

async function posted(): Promise<void> {
  await expect.poll(() => service.requests.some((r) => r.method === 'POST'), { timeout: 10_000 }).toBe(true);
}

/** Holds the review in the queue: the test reads the submission, not the result. */
function acceptAndHold(): void {
  service.answerSubmissions({ status: 201, body: { id: 'd1', etaMs: 60_000 } });
  service.answerStatusAlways('d1', { status: 200, body: { status: 'queued', progress: 0 } });
}

async function chooseDefault(page: Page, label: string, value: string): Promise<void> {
  await page.getByRole('combobox', { name: label }).selectOption(value);
}

describe('defaults chosen in settings', () => {
  it('survive a reload, open the new-review page and reach the submission the service receives', async () => {
    const { context, page } = await openReviewWindow(session);
    await page.locator('aside.side .nav-item', { hasText: '设置' }).click();
    const settings = new SettingsPageObject(page);
    await settings.section('检测偏好');
    await chooseDefault(page, '默认目标层级', '硕士');
    await chooseDefault(page, '默认学科', '社会学');
    await chooseDefault(page, '学校格式规范', '宁夏大学学位论文格式');
    await chooseDefault(page, '默认参考文献格式', 'GB/T 7714-2025');
    await page.getByRole('status').filter({ hasText: '默认参考文献格式：GB/T 7714-2025' }).waitFor();

    await page.reload();
    await page.locator('aside.side .nav-item', { hasText: '设置' }).click();
    const shown = await Promise.all(
      ['默认目标层级', '默认学科', '学校格式规范', '默认参考文献格式'].map((label) =>
        page.getByRole('combobox', { name: label }).inputValue(),
      ),
    );
    expect(shown).toEqual(['硕士', '社会学', '宁夏大学学位论文格式', 'GB/T 7714-2025']);

    const intake = new IntakePage(page);
    await intake.open();
    expect(await intake.highlightedTemplates()).toEqual(['学位论文']);
    expect(await page.getByRole('combobox', { name: '学校格式规范' }).inputValue()).toBe('宁夏大学学位论文格式');
    // A template keeps the default discipline.
    await intake.template('期刊投稿').click();
    await intake.template('学位论文').click();
    expect((await intake.summaryValues())[3]).toBe('社会学 × 硕士');
    await intake.toggleAdvanced();
    expect(await intake.chosen('参考文献格式')).toEqual(['GB/T 7714-2025']);

    acceptAndHold();
    await intake.choose('thesis.docx', await thesisDocx());
    await intake.settled();
    // A thesis level by default: nothing to propose.
    expect(await page.getByRole('region', { name: '模板建议' }).count()).toBe(0);
    await intake.startButton.click();
    await posted();
    expect(submittedConfig()).toMatchObject({
      baseline: 't2-master',
      reportFormat: 'GB/T 7714-2025',
      target: '硕士',
      disciplineName: '社会学',
      formatPack: 'format-nxu',
    });
    await context.close();
  });

  it('open without a format check, and say so, when the default pack is no longer offered', async () => {
    const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
    const stored = JSON.stringify({ target: '博士', disc: '历史学', formatPack: 'format-removed', norm: 'APA 7' });
    await context.addInitScript((text) => localStorage.setItem('inkwren.defaults', text), stored);
    await page.goto(session.server.url);
    await page.locator('aside.side .nav-item', { hasText: '设置' }).click();
    expect(await page.getByRole('combobox', { name: '学校格式规范' }).inputValue()).toBe('不检查格式');
    expect(await page.getByRole('note').innerText()).toContain('之前选的格式规范已不在使用中');
    expect(await page.getByRole('combobox', { name: '默认学科' }).inputValue()).toBe('历史学');

    const intake = new IntakePage(page);
    await intake.open();
    expect(await page.getByRole('combobox', { name: '学校格式规范' }).inputValue()).toBe('不检查格式');
    expect((await intake.summaryValues())[3]).toBe('历史学 × 博士');
    await context.close();
  });
});

describe('the thesis template proposed for a thesis under a journal default', () => {
  async function openFresh() {
    const { context, page } = await openReviewWindow(session);
    const intake = new IntakePage(page);
    await intake.open();
    return { context, page, intake, offer: page.getByRole('region', { name: '模板建议' }) };
  }

  it('is offered once; taken, it sets the cover’s degree and keeps the other choices', async () => {
    const { context, page, intake, offer } = await openFresh();
    await page.getByRole('combobox', { name: '学科' }).selectOption('教育学');
    await intake.choose('thesis.docx', await thesisDocx());
    await intake.settled();
    expect(await offer.innerText()).toContain('封面写有「硕士学位论文」');
    expect(await intake.highlightedTemplates()).toEqual(['期刊投稿']);
    await offer.getByRole('button', { name: /改用学位论文模板/ }).click();
    expect(await intake.highlightedTemplates()).toEqual(['学位论文']);
    expect((await intake.summaryValues())[3]).toBe('教育学 × 硕士');
    expect(await offer.count()).toBe(0);

    // The same thesis again: the offer was answered and is not made twice.
    await intake.choose('thesis.docx', await thesisDocx());
    await intake.settled();
    expect(await offer.count()).toBe(0);

    acceptAndHold();
    await intake.startButton.click();
    await posted();
    expect(submittedConfig()).toMatchObject({ target: '硕士', baseline: 't2-master', disciplineName: '教育学' });
    await context.close();
  });

  it('is declined once for good, and never made over a level the user picked or for an article', async () => {
    const { context, intake, offer } = await openFresh();
    await intake.choose('article.docx', await articleDocx());
    await intake.settled();
    expect(await offer.count()).toBe(0);
    await intake.choose('thesis.docx', await thesisDocx());
    await intake.settled();
    await offer.getByRole('button', { name: '仍按期刊' }).click();
    expect(await offer.count()).toBe(0);
    expect(await intake.chosen('目标层级')).toEqual(['CSSCI']);
    await context.close();

    const picked = await openFresh();
    await picked.intake.chip('目标层级', '北大核心').click();
    await picked.intake.choose('thesis.docx', await thesisDocx());
    await picked.intake.settled();
    expect(await picked.offer.count()).toBe(0);
    acceptAndHold();
    await picked.intake.startButton.click();
    await posted();
    expect(submittedConfig()).toMatchObject({ target: '北大核心', baseline: 't6-cssci' });
    await picked.context.close();
  });
});
