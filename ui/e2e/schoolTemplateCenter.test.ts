/**
 * 从学校模板生成 in Chromium against the real review service: a school's template is picked, its rows are
 * shown in a student's words, the school is named, and the saved pack is installed into the service and
 * offered by 学校格式规范 after the page is opened again.
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { AssetCenter } from './assetCenter';
import { startSession, type AppSession } from './harness';
import { startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';

const template = join(
  dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'fixtures',
  'school-templates',
  'seu-thesis.docx',
);
const userPacks = mkdtempSync(join(tmpdir(), 'duskfern-user-packs-'));
let review: ReviewServiceProcess;
let session: AppSession;

beforeAll(async () => {
  [review, session] = await Promise.all([
    startReviewService(8788, 120_000, ['--user-packs', userPacks]),
    startSession(),
  ]);
});
afterAll(async () => {
  await session?.close();
  await review?.stop();
  rmSync(userPacks, { recursive: true, force: true });
});

describe('a format pack made from a school template in the asset center', () => {
  it('shows the rows read from the template, installs the saved pack and offers it for new reviews', async () => {
    const { page } = await session.open({ viewport: { width: 1280, height: 900 } });
    await page.goto(session.server.url);
    await page.locator('aside.side').waitFor();
    const center = new AssetCenter(page);
    await center.open();
    await page.getByLabel('学校模板文件').setInputFiles(template);

    const body = page.getByRole('group', { name: '正文', exact: true });
    await body.waitFor({ timeout: 30_000 });
    await expect.poll(() => body.getByLabel('中文字体').inputValue()).toBe('宋体');
    const chapter = page.getByRole('group', { name: '一级标题', exact: true });
    expect(await chapter.getByLabel('字号').inputValue()).toBe('三号');
    expect(await chapter.getByLabel('行距').inputValue()).toBe('1.5 倍行距');
    await expect.poll(() => page.getByRole('group', { name: '参考文献标题' }).textContent()).toBeTruthy();

    await page.getByLabel('学校名称').fill('东南大学');
    await page.getByLabel('规范名称').fill('东南大学研究生学位论文格式');
    await center.button('保存并装入评审').click();
    await expect
      .poll(() => center.toast.textContent(), { timeout: 20_000 })
      .toContain('已装入评审：东南大学研究生学位论文格式 v1.0.0');

    const asked = await fetch(`${review.url}/v1/packs`, { headers: { Authorization: `Bearer ${review.token}` } });
    const listed = (await asked.json()) as { packs: { id: string; kind: string }[] };
    expect(listed.packs.filter((p) => p.kind === 'format' && p.id.startsWith('format-school-'))).toHaveLength(1);

    await page.reload();
    await page.locator('aside.side').waitFor();
    await page.locator('.side .nav-item', { hasText: '新建评审' }).click();
    const choices = await page.getByLabel('学校格式规范').locator('option').allTextContents();
    expect(choices).toContain('东南大学研究生学位论文格式');
  });
});
