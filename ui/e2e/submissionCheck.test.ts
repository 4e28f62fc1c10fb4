import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Download } from 'playwright-core';
import { checkSubmission } from '../submission/submissionCheck';
import { blindCopy, plantInto, plants, readBase } from '../submission/testing/plantedSuite';
import { plantedIdentity } from '../submission/testing/plants';
import { FramePage, SettingsPageObject } from './framePage';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { DetailPageObject, openApp, sampleTitles } from './viewsPages';
import { closedAddress } from '../assets/testing/fakeAssetService';

let session: AppSession;
let nowhere: string;
beforeAll(async () => {
  session = await startSession();
  nowhere = await closedAddress();
});
afterAll(async () => {
  await session?.close();
});

/** A real document with its supervisor and school named in the acknowledgements, and an author property. */
async function thesisWithNames(): Promise<Uint8Array> {
  const clean = await blindCopy(readBase('word-zh-headings-1-5.docx'));
  const named = await plantInto(
    clean,
    plants.find((p) => p.id === 'name-ack')!,
  );
  return plantInto(
    named,
    plants.find((p) => p.id === 'author')!,
  );
}

describe('提交前检查 for a dropped file', () => {
  it('uses the names kept in settings, and exports a copy the check then finds clean', async () => {
    const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
    await page.goto(session.server.url);
    const frame = new FramePage(page);
    await frame.navigate('设置');
    const settings = new SettingsPageObject(page);
    await settings.section('隐私与数据');
    await page.getByTestId('identity-name').fill(plantedIdentity.name);
    await page.getByTestId('identity-supervisor').fill(plantedIdentity.supervisor);
    await page.getByTestId('identity-school').fill(plantedIdentity.school);

    // The names outlive the page.
    await page.reload();
    await frame.navigate('设置');
    await settings.section('隐私与数据');
    expect(await page.getByTestId('identity-supervisor').inputValue()).toBe(plantedIdentity.supervisor);

    const intake = new IntakePage(page);
    await intake.open();
    await intake.choose('论文.docx', await thesisWithNames());
    await intake.settled();
    await page.getByTestId('submission-check').click();
    const drawer = page.getByRole('dialog', { name: '提交前检查' });
    await expect
      .poll(() => drawer.getByTestId('check-summary').innerText(), { timeout: 20_000 })
      .toMatch(/^发现 \d+ 处/);
    expect(await drawer.innerText()).toContain('（致谢）');
    // Clicks inside the drawer stay there: the zone behind it does not open its file chooser.
    let chooserOpened = false;
    page.on('filechooser', () => {
      chooserOpened = true;
    });
    await drawer.getByTestId('check-summary').click();

    const downloads: Download[] = [];
    page.on('download', (download) => downloads.push(download));
    await drawer.getByRole('button', { name: '导出盲审版' }).click();
    await expect.poll(() => downloads.length, { timeout: 20_000 }).toBe(2);
    expect(downloads.map((d) => d.suggestedFilename())).toEqual(['论文_盲审版.docx', '论文_盲审版_报告.txt']);
    const copy = new Uint8Array(readFileSync((await downloads[0].path())!));
    const recheck = await checkSubmission(copy, plantedIdentity);
    expect(recheck.ok && recheck.value.findings).toEqual([]);
    const report = readFileSync((await downloads[1].path())!, 'utf8');
    expect(report).toContain('替换为「＊＊＊」');
    expect(await drawer.getByTestId('blind-report').innerText()).toContain('清空文档属性');
    expect(chooserOpened).toBe(false);
    await context.close();
  });
});

describe('提交前检查 on the detail page', () => {
  it('says why a sample paper, which has no file, cannot be checked', async () => {
    const { context, page } = await openApp(session, nowhere);
    const detail = new DetailPageObject(page);
    await detail.openFromLibrary(sampleTitles.p1);
    await detail.tab('报告').click();
    const card = page.locator('.share-card', { hasText: '提交前检查' });
    expect(await card.innerText()).toContain('示例论文没有原文件，不能做提交前检查');
    expect(await card.getByTestId('submission-check').isDisabled()).toBe(true);
    await context.close();
  });
});
