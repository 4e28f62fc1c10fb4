/**
 * Review packs from publisher to review, in Chromium against the real processes: the review service
 * (which also publishes the shipped packs on the preset asset address) and an asset service serving a
 * temporary folder. A newer term list published there is offered, downloaded, verified and handed to
 * the review service; the next review finds the term only it knows; it survives a restart of the
 * service and is rolled back from its card. A pack the service cannot use is refused with its message.
 */
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import Ajv from 'ajv';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { docx, para } from '../intake/testing/docxBuilder';
import { AssetCenter } from './assetCenter';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { reviewServiceBinary, startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const shippedPack = (id: string, version: string) =>
  JSON.parse(readFileSync(join(repoRoot, 'services/review/data/assets/packs', id, `${version}.json`), 'utf8'));
const schema = JSON.parse(readFileSync(join(repoRoot, 'protocol/assets.schema.json'), 'utf8'));
const ajv = new Ajv();
ajv.addSchema(schema, 'assets');
const matches = (definition: string, value: unknown) => {
  const ok = ajv.validate({ $ref: `assets#/definitions/${definition}` }, value);
  return ok ? '' : ajv.errorsText();
};

const poll = <T>(read: () => Promise<T>) => expect.poll(read, { timeout: 20_000, interval: 100 });

/** 新闻传播学 term list 3.3.0: knows that 拟态环境 is also written 模拟环境. */
function newerTermList() {
  const pack = shippedPack('kb-xw', '3.2.4');
  pack.version = '3.3.0';
  pack.notes = '新增：拟态环境 / 模拟环境';
  pack.files['disciplines/xinwen-chuanboxue.json'].termGroups.push({ forms: ['拟态环境', '模拟环境'] });
  return pack;
}

/** 社会学 2.9.0 whose new group has one form inside another: the loader refuses it. */
function brokenTermList() {
  const pack = shippedPack('kb-sh', '2.8.0');
  pack.version = '2.9.0';
  pack.files['disciplines/shehuixue.json'].termGroups.push({ forms: ['韦伯', '韦伯学派'] });
  return pack;
}

const paperTexts = [
  '媒介与拟态环境研究',
  '摘要：本文讨论媒介如何塑造受众眼中的拟态环境。研究发现，拟态环境与现实环境之间存在系统偏差。',
  '第一章 绪论',
  '李普曼提出，人们对世界的认识依赖媒介构建的拟态环境，而不是直接经验。',
  '也有研究把这一概念称为模拟环境，并讨论其在社交媒体中的新形态。',
  '第二章 结论',
  '拟态环境的概念仍能解释当下的信息接触。',
];

let review: ReviewServiceProcess;
let session: AppSession;
let publisher: ChildProcess | undefined;
const userPacks = mkdtempSync(join(tmpdir(), 'duskfern-user-packs-'));
const site = mkdtempSync(join(tmpdir(), 'duskfern-site-'));

function startReview() {
  return startReviewService(8788, 120_000, ['--user-packs', userPacks, '--assets-port', '8787']);
}

/** Publishes the packs in the temporary folder: files, the index command, and the asset service on a free port. */
async function publish(packs: { id: string; version: string }[]): Promise<string> {
  writeFileSync(
    join(site, 'client.json'),
    JSON.stringify({ latest: '0.7.0', minSupported: '0.7.0', notes: '', url: '' }),
  );
  for (const pack of packs) {
    mkdirSync(join(site, 'packs', pack.id), { recursive: true });
    writeFileSync(join(site, 'packs', pack.id, `${pack.version}.json`), JSON.stringify(pack));
  }
  const indexed = spawnSync(reviewServiceBinary(), ['--index', site], { encoding: 'utf8' });
  expect(indexed.status, indexed.stderr).toBe(0);
  if (publisher) return publisherUrl;
  publisher = spawn(reviewServiceBinary(), ['--serve-assets', site, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  publisherUrl = await new Promise<string>((resolve) => {
    let out = '';
    publisher!.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
      out += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolve(match[1]);
    });
  });
  return publisherUrl;
}
let publisherUrl = '';

beforeAll(async () => {
  [review, session] = await Promise.all([startReview(), startSession()]);
});
afterAll(async () => {
  publisher?.kill('SIGTERM');
  await session?.close();
  await review?.stop();
  rmSync(userPacks, { recursive: true, force: true });
  rmSync(site, { recursive: true, force: true });
});

async function openApp(baseUrl?: string): Promise<{ page: Page; center: AssetCenter }> {
  const { page } = await session.open({ viewport: { width: 1280, height: 900 } });
  if (baseUrl) await AssetCenter.seedServer(page, baseUrl);
  await page.goto(session.server.url);
  await page.locator('aside.side').waitFor();
  const center = new AssetCenter(page);
  await center.open();
  return { page, center };
}

async function reviewPaper(page: Page): Promise<string[]> {
  const intake = new IntakePage(page);
  await intake.open();
  const bytes = await docx(
    paperTexts
      .map((text, k) => para(text, k === 0 ? { style: 'Title' } : /^第.章/.test(text) ? { style: 'Heading1' } : {}))
      .join(''),
  );
  await intake.dropFiles([{ name: '拟态环境.docx', bytes }]);
  await intake.settled();
  await page.getByRole('button', { name: '开始评审' }).click();
  await page.locator('.crumb', { hasText: '论文详情' }).waitFor({ timeout: 30_000 });
  await page.getByRole('tab', { name: /问题/ }).click();
  await page.locator('.issue-row').first().waitFor();
  return page.locator('.issue-row').allInnerTexts();
}

describe('review packs from a published folder to the review', () => {
  it('connects to the default service out of the box with every asset current', async () => {
    const { center } = await openApp();
    await poll(() => center.figure('服务状态').value.textContent()).toBe('已连接');
    await poll(() => center.figure('可更新').value.textContent()).toBe('0 项');
    expect(await center.figure('已安装资产').value.textContent()).toBe('9 项');
    expect(await center.card('社会学术语库').versions.textContent()).toBe('v2.8.0');
    expect(await center.page.locator('.footnote').textContent()).toContain('人文社科通用术语库 v3.2.4');

    for (const [path, definition] of [
      ['/v1/health', 'Health'],
      ['/v1/client/latest', 'ClientRelease'],
      ['/v1/assets/manifest?channel=stable', 'Manifest'],
      ['/v1/assets/kb-sh/2.8.0', 'Pack'],
    ]) {
      const answer = await (await fetch(`http://127.0.0.1:8787${path}`)).json();
      expect(matches(definition, answer), path).toBe('');
    }
    expect(
      matches(
        'PacksInUse',
        await (await fetch(`${review.url}/v1/packs`, { headers: { Authorization: `Bearer ${review.token}` } })).json(),
      ),
    ).toBe('');
  });

  it('installs a newer term list, reviews with it, keeps it over a restart and rolls it back', async () => {
    const url = await publish([newerTermList()]);
    const { page, center } = await openApp(url);
    const card = center.card('人文社科通用术语库');
    await poll(() => card.badge.textContent()).toBe('可更新');
    expect(await card.versions.textContent()).toBe('v3.2.4 → v3.3.0');
    await card.action.click();
    await poll(() => center.toast.textContent()).toBe('人文社科通用术语库 已更新到 v3.3.0（校验通过）');
    await poll(() => card.badge.textContent()).toBe('已最新');
    expect(await page.locator('.footnote').textContent()).toContain('人文社科通用术语库 v3.3.0');

    const issues = await reviewPaper(page);
    expect(issues.join('\n')).toContain('模拟环境');

    await review.stop();
    review = await startReview();
    const held = await (
      await fetch(`${review.url}/v1/packs`, { headers: { Authorization: `Bearer ${review.token}` } })
    ).json();
    expect(held.packs.find((p: { id: string }) => p.id === 'kb-xw').version).toBe('3.3.0');

    const again = await openApp(url);
    const kept = again.center.card('人文社科通用术语库');
    await poll(() => kept.badge.textContent()).toBe('已最新');
    await kept.root.getByRole('button', { name: '回退到 v3.2.4', exact: true }).click();
    await poll(() => again.center.toast.textContent()).toBe('人文社科通用术语库 已回退到 v3.2.4');
    await poll(() => kept.badge.textContent()).toBe('可更新');
    const after = await (
      await fetch(`${review.url}/v1/packs`, { headers: { Authorization: `Bearer ${review.token}` } })
    ).json();
    expect(after.packs.find((p: { id: string }) => p.id === 'kb-xw').version).toBe('3.2.4');
  });

  it('shows the service refusal of a pack it cannot use and keeps the version in use', async () => {
    const url = await publish([brokenTermList()]);
    const { center } = await openApp(url);
    const card = center.card('社会学术语库');
    await poll(() => card.badge.textContent()).toBe('可更新');
    await card.action.click();
    await poll(() => center.toast.textContent()).toMatch(
      /^评审包 kb-sh\/2\.9\.0\.json 未通过校验：.*disciplines\/shehuixue\.json/,
    );
    await poll(() => card.badge.textContent()).toBe('可更新');
    expect(await card.versions.textContent()).toBe('v2.8.0 → v2.9.0');
    // The card keeps the refusal, which names the file of each clashing form.
    expect(await card.failure.innerText()).toContain('kb-sh 的 disciplines/shehuixue.json 中「韦伯学派」包含「韦伯」');
    // A school's service offering a pack or two: what is installed is what the review service uses.
    expect(await center.figure('已安装资产').value.textContent()).toBe('9 项');
  });
});
