/** Page object for the application frame: sidebar, top bar, toast and command palette. */
import type { Locator, Page } from 'playwright-core';

export class FramePage {
  readonly sidebar: Locator;
  readonly topBar: Locator;
  readonly toast: Locator;
  readonly palette: Locator;
  readonly paletteBox: Locator;
  readonly paletteInput: Locator;
  readonly paletteRows: Locator;
  readonly content: Locator;

  constructor(readonly page: Page) {
    this.sidebar = page.locator('aside.side');
    this.topBar = page.locator('header.top');
    // The toast stays in the page when hidden; hidden elements drop out of role queries.
    this.toast = page.getByRole('status', { includeHidden: true });
    this.palette = page.locator('.cmdk');
    this.paletteBox = page.getByRole('dialog');
    this.paletteInput = page.getByPlaceholder('搜索论文 / 跳转页面…');
    this.paletteRows = this.palette.locator('.cmdk-item');
    this.content = page.locator('.content');
  }

  async open(url: string): Promise<void> {
    await this.page.goto(url);
    await this.sidebar.waitFor();
  }

  navItem(label: string): Locator {
    return this.sidebar.locator('.nav-item', { hasText: label });
  }

  /** Labels of the items marked as current. */
  async currentNavItems(): Promise<string[]> {
    const items = this.sidebar.locator('.nav-item.on');
    const labels: string[] = [];
    for (const text of await items.allInnerTexts())
      labels.push(
        text
          .replace(/[◈↑▤◫⚙]/g, '')
          .replace(/\d+/g, '')
          .trim(),
      );
    return labels;
  }

  badge(label: string): Locator {
    return this.navItem(label).locator('.nav-num');
  }

  get crumb(): Locator {
    return this.topBar.locator('.crumb');
  }

  get updatePill(): Locator {
    return this.topBar.locator('.upd-dot');
  }

  get bell(): Locator {
    return this.topBar.getByRole('button', { name: '通知' });
  }

  get bellDot(): Locator {
    return this.bell.locator('.dot');
  }

  get helpButton(): Locator {
    return this.topBar.getByRole('button', { name: '产品介绍', exact: true });
  }

  get searchBox(): Locator {
    return this.topBar.locator('.searchbox');
  }

  async navigate(label: string): Promise<void> {
    await this.navItem(label).click();
  }

  async toastShown(): Promise<boolean> {
    return (await this.toast.getAttribute('class'))?.split(' ').includes('show') ?? false;
  }

  async paletteOpen(): Promise<boolean> {
    return (await this.palette.getAttribute('class'))?.split(' ').includes('show') ?? false;
  }

  async paletteLabels(): Promise<string[]> {
    // A row is "▸ ", the label, then the hint in its own element.
    return this.paletteRows.evaluateAll((rows) =>
      rows.map((row) =>
        Array.from(row.childNodes)
          .filter((node) => node.nodeType === Node.TEXT_NODE)
          .map((node) => node.textContent)
          .join('')
          .replace(/^▸ /, ''),
      ),
    );
  }

  /** The label of the row the arrow keys have highlighted. */
  async highlightedPaletteRow(): Promise<string> {
    const labels = await this.paletteLabels();
    const flags = await this.paletteRows.evaluateAll((rows) => rows.map((row) => row.getAttribute('aria-selected')));
    return labels[flags.indexOf('true')];
  }

  async choosePaletteRow(label: string): Promise<void> {
    await this.paletteRows.filter({ hasText: label }).first().click();
  }

  async rootAttributes(): Promise<{ theme: string | null; density: string | null }> {
    return this.page.evaluate(() => ({
      theme: document.documentElement.getAttribute('data-theme'),
      density: document.documentElement.getAttribute('data-density'),
    }));
  }
}

/** Page object for the settings page. */
export class SettingsPageObject {
  constructor(readonly page: Page) {}

  async section(name: string): Promise<void> {
    await this.page.locator('.set-nav').getByRole('button', { name, exact: true }).click();
  }

  themeCard(name: string): Locator {
    return this.page.locator('.theme-card', { hasText: name });
  }

  /** The switch in the settings row with this label. */
  switchFor(label: string): Locator {
    return this.page.locator('.set-row', { hasText: label }).getByRole('switch');
  }

  densityOption(name: string): Locator {
    return this.page.locator('.opt', { hasText: name });
  }
}

/** Page object for the product introduction page. */
export class IntroPageObject {
  readonly assemblyFigures: Locator;
  readonly total: Locator;
  readonly cards: Locator;

  constructor(readonly page: Page) {
    this.assemblyFigures = page.locator('.asset-card .av');
    this.total = page.locator('.asm-total b');
    this.cards = page.locator('.ct-card');
  }

  tab(name: string): Locator {
    return this.page.getByRole('tab', { name, exact: true });
  }

  async figures(): Promise<string[]> {
    return this.assemblyFigures.evaluateAll((nodes) => nodes.map((node) => node.firstChild?.textContent ?? ''));
  }

  async passages(): Promise<string[]> {
    return this.cards.locator('.ct-q').evaluateAll((nodes) => nodes.map((node) => node.lastChild?.textContent ?? ''));
  }
}
