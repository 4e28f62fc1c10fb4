/** Page objects for the workbench and the way into a review, and a window opener for the review tests. */
import type { BrowserContext, Locator, Page } from 'playwright-core';
import type { AppSession } from './harness';

/**
 * A fresh window on the app, its clock under the test's control when asked. The asset
 * service address points nowhere so the start-up synchronisation stays out of the way.
 */
export async function openReviewWindow(
  session: AppSession,
  options: { fakeClock?: boolean; width?: number } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await session.open({ viewport: { width: options.width ?? 1280, height: 900 } });
  const record = JSON.stringify({ baseUrl: 'http://127.0.0.1:9/', channel: 'stable' });
  await context.addInitScript((text) => localStorage.setItem('inkwren.server', text), record);
  const start = new Date('2024-10-18T06:00:00Z').getTime();
  if (options.fakeClock) await page.clock.install({ time: start });
  await page.goto(session.server.url);
  await page.locator('aside.side').waitFor();
  // From here on time moves only when the test says so.
  if (options.fakeClock) await page.clock.pauseAt(start + 60_000);
  return { context, page };
}

export class WorkbenchPageObject {
  readonly heading: Locator;
  readonly headLine: Locator;
  readonly banner: Locator;
  readonly empty: Locator;
  readonly figures: Locator;
  readonly taskCard: Locator;
  readonly todo: Locator;
  readonly recent: Locator;
  readonly toast: Locator;

  constructor(readonly page: Page) {
    this.heading = page.getByRole('heading', { name: '工作台', level: 2 });
    this.headLine = page.locator('.page-h p');
    this.banner = page.locator('.wb-continue');
    this.empty = page.locator('.wb-empty');
    this.figures = page.locator('.wb-stat');
    this.taskCard = page.locator('.task-card');
    this.todo = page.getByRole('region', { name: '待办' });
    this.recent = page.getByRole('region', { name: '最近更新' });
    this.toast = page.getByRole('status');
  }

  async open(): Promise<void> {
    await this.page.locator('aside.side .nav-item', { hasText: '工作台' }).click();
    await this.heading.waitFor();
  }

  /** Each key figure as label, value (with unit) and detail line. */
  async figureTexts(): Promise<string[][]> {
    const out: string[][] = [];
    for (const figure of await this.figures.all()) {
      out.push(await Promise.all(['.l', '.v', '.d'].map((part) => figure.locator(part).innerText())));
    }
    return out;
  }

  async rowTexts(list: Locator): Promise<string[]> {
    return (await list.locator('.todo-row').allInnerTexts()).map((text) => text.replace(/\s+/g, ' ').trim());
  }

  async taskParts(): Promise<{ heading: string; badge: string; phase: string; remain: string; bar: string }> {
    const card = this.taskCard;
    const [heading, badge, phase, remain, bar] = await Promise.all([
      card.locator('.th > span').first().innerText(),
      card.locator('.badge').innerText(),
      card.locator('.task-meta > span').first().innerText(),
      card.locator('.task-meta > span').last().innerText(),
      card.locator('.task-bar > i').evaluate((el) => (el as HTMLElement).style.width),
    ]);
    return { heading, badge, phase, remain, bar };
  }
}

export async function colourOf(locator: Locator): Promise<string> {
  return locator.evaluate((el) => getComputedStyle(el).color);
}

export class NewReviewPageObject {
  readonly chooser: Locator;
  readonly startButton: Locator;

  constructor(readonly page: Page) {
    this.chooser = page.getByTestId('docx-chooser');
    this.startButton = page.getByRole('button', { name: '开始评审' });
  }

  async open(): Promise<void> {
    await this.page.locator('aside.side .nav-item', { hasText: '新建评审' }).click();
    await this.startButton.waitFor();
  }

  /** Picks the file through the file chooser and waits until the analysis lets the review start. */
  async choose(name: string, bytes: Uint8Array): Promise<void> {
    await this.chooser.setInputFiles({
      name,
      mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      buffer: Buffer.from(bytes),
    });
    await this.page.waitForFunction(() =>
      [...document.querySelectorAll('button')].some((b) => b.textContent === '开始评审' && !b.disabled),
    );
  }
}
