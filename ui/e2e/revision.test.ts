/**
 * The revised thesis reviewed by the real review service: dropped on its paper's versions tab, and chosen
 * on the new-review page's revision template. The new version says what the revision resolved, what
 * remains and what is new, and the comparison shows the same.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { openReviewWindow } from './reviewPages';
import { startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';
import {
  addedLongSentence,
  conclusionLongSentence,
  draftThesisDocx,
  editedLongSentence,
  longSentence,
  revisedThesisDocx,
  thesisTitle,
} from './thesisDocx';
import { DetailPageObject } from './viewsPages';

let service: ReviewServiceProcess;
let session: AppSession;
beforeAll(async () => {
  [service, session] = await Promise.all([startReviewService(8788), startSession()]);
});
afterAll(async () => {
  await session?.close();
  await service?.stop();
});

interface StoredIssue {
  id: string;
  quote: string;
  status: string;
  carried?: string;
}
interface StoredVersion {
  score: number;
  mode: string;
  note: string;
  issues: StoredIssue[];
  provenance?: { kind: string };
}

/** The versions of the one paper titled `title`, as the library stored them. */
function storedVersions(page: Page, title: string): Promise<StoredVersion[]> {
  return page.evaluate(
    (wanted) =>
      new Promise<StoredVersion[]>((resolve, reject) => {
        const request = indexedDB.open('inkwren');
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const all = request.result.transaction('papers').objectStore('papers').getAll();
          all.onsuccess = () => {
            request.result.close();
            type Raw = { paper: { title: string; versions: StoredVersion[] } };
            resolve((all.result as Raw[]).find(({ paper }) => paper.title === wanted)?.paper.versions ?? []);
          };
          all.onerror = () => reject(all.error);
        };
      }),
    title,
  );
}

async function versionsStored(page: Page, title: string, count: number): Promise<StoredVersion[]> {
  for (;;) {
    const versions = await storedVersions(page, title);
    if (versions.length >= count) return versions;
    await page.waitForTimeout(50);
  }
}

/** Opens the issue quoting `passage` in the drawer and presses `button` there. */
async function markIssue(detail: DetailPageObject, passage: string, button: string): Promise<void> {
  const rows = await detail.issueRows.count();
  for (let k = 0; k < rows; k++) {
    await detail.issueRows.nth(k).click();
    const quote = await detail.drawer.locator('.dw-quote').textContent();
    if (quote === passage) {
      await detail.drawerButton(button).click();
      await detail.drawerButton('关闭').click();
      return;
    }
    await detail.drawerButton('关闭').click();
  }
  throw new Error(`no issue quotes ${passage}`);
}

const termQuote = '已有研究指出，推荐算法会强化用户既有的偏好[3]。';
const stockPhrase = '本研究具有一定的理论意义与现实意义。';
const danglingCitation = '也有学者认为，推荐算法的影响被高估了[9]。';

describe('the review of a revised thesis by the real service', () => {
  it('appends the revision: 2 resolved, the edited sentence still open under its id, 1 new, with the service score', async () => {
    const { context, page } = await openReviewWindow(session);
    const intake = new IntakePage(page);
    await intake.open();
    await intake.dropFiles([{ name: '论文.docx', bytes: await draftThesisDocx() }]);
    await intake.settled();
    await page.getByRole('button', { name: '开始评审' }).click();
    await page.getByRole('heading', { name: thesisTitle }).waitFor();

    const detail = new DetailPageObject(page);
    await detail.tab('问题').click();
    // The user ignores the term issue and marks the long sentence fixed without really fixing it.
    await markIssue(detail, termQuote, '忽略');
    await markIssue(detail, longSentence, '✓ 标为已改');
    const [first] = await versionsStored(page, thesisTitle, 1);
    const idOf = (quote: string, version: StoredVersion) => version.issues.find((i) => i.quote === quote)?.id;
    expect(first.issues.map((i) => i.quote)).toEqual(
      expect.arrayContaining([termQuote, stockPhrase, danglingCitation, longSentence, conclusionLongSentence]),
    );

    await detail.tab('版本').click();
    await page
      .getByTestId('revision-drop')
      .getByTestId('revision-chooser')
      .setInputFiles({
        name: '论文-修改稿.docx',
        mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
        buffer: Buffer.from(await revisedThesisDocx()),
      });
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    const [, second] = await versionsStored(page, thesisTitle, 2);

    expect(second.mode).toBe('复审');
    expect(second.provenance?.kind).toBe('service');
    expect(second.score).not.toBe(first.score);
    expect(second.note).toBe('本轮解决 2 条，仍有 4 条，新增 1 条');
    const byQuote = Object.fromEntries(second.issues.map((i) => [i.quote, [i.id, i.status, i.carried ?? '']]));
    expect(byQuote[editedLongSentence]).toEqual([idOf(longSentence, first), 'open', '']);
    expect(byQuote[termQuote]).toEqual([idOf(termQuote, first), 'ignored', '']);
    expect(byQuote[addedLongSentence]).toEqual([expect.any(String), 'open', 'new']);
    expect(byQuote[danglingCitation]).toBeUndefined();
    expect(byQuote[conclusionLongSentence]).toBeUndefined();

    await detail.tab('版本').click();
    expect(await page.locator('.tl-item.on .s').textContent()).toBe(String(second.score));
    expect(await page.locator('.tl-item.on .tl-change').textContent()).toBe(' · 解决 2 条 · 新增 1 条');
    await page.getByRole('button', { name: '对比两版' }).click();
    const comparison = page.getByRole('region', { name: '版本对比' });
    expect(await comparison.locator('.cmp-counts').textContent()).toBe('已解决 2 条 · 仍存在 4 条 · 新增 1 条');
    expect(await comparison.locator('.cmp-score td').allTextContents()).toEqual([
      String(first.score),
      String(second.score),
      expect.stringMatching(/^[+-]\d/),
    ]);
    const quotes = (group: string) => comparison.locator(`[data-group="${group}"] .cmp-quote`).allTextContents();
    expect((await quotes('resolved')).sort()).toEqual([conclusionLongSentence, danglingCitation].sort());
    expect(await quotes('added')).toEqual([addedLongSentence]);
    expect(await quotes('remaining')).toContain(editedLongSentence);

    // The same revised document once more, from the new-review page's revision template: nothing changed.
    await intake.open();
    await page.getByRole('button', { name: /^返修复审/ }).click();
    expect(await page.getByRole('combobox', { name: '修改的是哪篇论文' }).inputValue()).not.toBe('');
    await intake.dropFiles([{ name: '论文-修改稿.docx', bytes: await revisedThesisDocx() }]);
    await intake.settled();
    await page.getByRole('button', { name: '开始复审' }).click();
    await page.locator('.crumb', { hasText: '论文详情' }).waitFor();
    const [, , third] = await versionsStored(page, thesisTitle, 3);
    expect(third.note).toBe('本轮解决 0 条，仍有 5 条，新增 0 条');
    expect(third.issues.map((i) => i.id)).toEqual(second.issues.map((i) => i.id));
    await context.close();
  });
});
