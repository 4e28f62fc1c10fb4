/** Page objects for the library and paper detail pages, and a window opener shared by their tests. */
import type { BrowserContext, Locator, Page } from 'playwright-core';
import type { AppSession } from './harness';

export const sampleTitles = {
  p1: '短视频平台算法推荐对新闻消费行为的影响研究',
  p2: '县级融媒体中心的在地化实践与困境',
  p3: '社交媒体情绪传播机制研究综述',
  p4: '平台劳动中的算法控制与反抗',
} as const;

/** Computed colours of the tokens and fixed colours the pages use. */
export const rgb = {
  up: 'rgb(2, 122, 72)',
  down: 'rgb(180, 35, 24)',
  sev0: 'rgb(217, 45, 32)',
  sev1: 'rgb(181, 71, 8)',
  amber: 'rgb(181, 71, 8)',
  ink: 'rgb(16, 24, 40)',
} as const;

export interface OpenOptions {
  /** Installs Playwright's clock before the app loads so task timers can be driven. */
  fakeClock?: boolean;
  /** Runs in the page before the app's script (e.g. to replace the clipboard), with its text argument. */
  initScript?: (arg: string) => void;
  initArg?: string;
}

/**
 * A fresh window on the app. The asset service address points at a closed port so the
 * start-up synchronisation fails at once and never disturbs these pages.
 */
export async function openApp(
  session: AppSession,
  nowhere: string,
  options: OpenOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
  const record = JSON.stringify({ baseUrl: nowhere, channel: 'stable' });
  await context.addInitScript((text) => localStorage.setItem('inkwren.server', text), record);
  if (options.initScript) await context.addInitScript(options.initScript, options.initArg ?? '');
  if (options.fakeClock) await page.clock.install({ time: new Date('2025-10-20T09:00:00') });
  await page.goto(session.server.url);
  await page.locator('aside.side').waitFor();
  // From here on time moves only when a test runs the clock.
  if (options.fakeClock) await page.clock.pauseAt(new Date('2025-10-20T09:00:10'));
  return { context, page };
}

export async function colorOf(locator: Locator): Promise<string> {
  return locator.evaluate((el) => getComputedStyle(el).color);
}

export async function classesOf(locator: Locator): Promise<string[]> {
  return ((await locator.getAttribute('class')) ?? '').split(' ').filter(Boolean);
}

export class LibraryPageObject {
  readonly search: Locator;
  readonly cards: Locator;
  readonly empty: Locator;

  constructor(readonly page: Page) {
    this.search = page.getByRole('textbox', { name: '搜索论文标题' });
    this.cards = page.getByRole('article');
    this.empty = page.locator('.empty', { hasText: '没有匹配的论文' });
  }

  async open(): Promise<void> {
    await this.page.locator('aside.side .nav-item', { hasText: '论文库' }).click();
    await this.page.getByRole('heading', { name: '论文库' }).waitFor();
  }

  chip(name: string): Locator {
    return this.page.locator('.toolbar').getByRole('button', { name: new RegExp(`^${name} \\d+$`) });
  }

  async chipTexts(): Promise<string[]> {
    return this.page.locator('.toolbar .chip').allTextContents();
  }

  card(title: string): Locator {
    return this.page.getByRole('article', { name: title });
  }

  async cardTitles(): Promise<string[]> {
    return this.page.locator('.pcard-title').allTextContents();
  }

  async footParts(card: Locator): Promise<string[]> {
    return card.locator('.pcard-foot > span:not(.acts)').allTextContents();
  }

  button(card: Locator): Locator {
    return card.locator('.pcard-foot .acts').getByRole('button');
  }
}

export class DetailPageObject {
  readonly scoreCard: Locator;
  readonly badge: Locator;
  readonly scoreLines: Locator;
  readonly delta: Locator;
  readonly progress: Locator;
  readonly progressLine: Locator;
  readonly note: Locator;
  readonly ring: Locator;
  readonly issueRows: Locator;
  readonly issueHeading: Locator;
  readonly drawer: Locator;
  readonly toast: Locator;

  constructor(readonly page: Page) {
    this.scoreCard = page.locator('.score-card');
    this.badge = this.scoreCard.locator('.badge');
    this.scoreLines = this.scoreCard.locator('.meta > div:not(.scope-line)');
    this.delta = this.scoreCard.locator('.delta');
    this.progress = page.getByRole('progressbar', { name: '修改进度' });
    this.progressLine = page.locator('.progress-h');
    this.note = page.locator('.progress-note');
    this.ring = page.getByRole('img', { name: '分布环图' });
    this.issueRows = page.locator('.issue-row');
    this.issueHeading = page.locator('.issues-h h3');
    this.drawer = page.getByRole('dialog', { name: '问题详情' });
    // Not by role: a hidden toast is out of the accessibility tree, and "no toast" must be checkable too.
    this.toast = page.locator('.toast');
  }

  /** Opens a paper from the library by its title. */
  async openFromLibrary(title: string): Promise<void> {
    const library = new LibraryPageObject(this.page);
    await library.open();
    await library.card(title).locator('.pcard-title').click();
    await this.page.locator('.detail-h, .empty').first().waitFor();
  }

  tab(name: string): Locator {
    return this.page.getByRole('tab', { name: new RegExp(`^${name}`) });
  }

  async tabCount(name: string): Promise<string> {
    return this.tab(name).locator('.n').innerText();
  }

  headButton(name: string | RegExp): Locator {
    return this.page.locator('.detail-h .acts').getByRole('button', { name });
  }

  segButton(label: string): Locator {
    return this.page.locator('.seg').getByRole('button', { name: new RegExp(`^${label} \\d+$`) });
  }

  async segCounts(): Promise<string[]> {
    return this.page.locator('.seg .n').allTextContents();
  }

  dimension(name: string): Locator {
    return this.page.locator('.dim', { hasText: name });
  }

  row(title: string): Locator {
    return this.issueRows.filter({ hasText: title });
  }

  drawerButton(name: string): Locator {
    return this.drawer.getByRole('button', { name, exact: true });
  }

  async drawerOpen(): Promise<boolean> {
    return (await classesOf(this.page.locator('aside.drawer'))).includes('show');
  }

  /** The toast's message, without the label of its action button. */
  async toastText(): Promise<string | undefined> {
    if (!(await classesOf(this.toast)).includes('show')) return undefined;
    return this.toast.evaluate((el) =>
      Array.from(el.childNodes)
        .filter((node) => node.nodeType === Node.TEXT_NODE)
        .map((node) => node.textContent)
        .join(''),
    );
  }

  toastAction(name: string): Locator {
    return this.toast.getByRole('button', { name, exact: true });
  }

  /** The labels of the drawer's footer buttons, in order. */
  async drawerActions(): Promise<string[]> {
    return this.drawer.locator('.drawer-f button').allTextContents();
  }

  /** Coloured arcs drawn in the ring (the track is not one). */
  ringArcs(): Locator {
    return this.ring.locator('circle[stroke-dasharray]');
  }
}
