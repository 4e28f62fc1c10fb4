/** Page object for the asset center, with the few frame parts that show its update count. */
import type { Locator, Page } from 'playwright-core';

export class AssetCenter {
  constructor(readonly page: Page) {}

  /** Seeds the service settings before the interface starts, as a saved record would. */
  static async seedServer(page: Page, baseUrl: string): Promise<void> {
    await page.addInitScript((url) => {
      if (!localStorage.getItem('inkwren.server'))
        localStorage.setItem('inkwren.server', JSON.stringify({ baseUrl: url, channel: 'stable' }));
    }, baseUrl);
  }

  /** Records window.open calls instead of opening windows. */
  static async recordOpenedWindows(page: Page): Promise<void> {
    await page.addInitScript(() => {
      const opened: unknown[][] = [];
      Object.assign(window, { __opened: opened });
      window.open = (...args: unknown[]) => {
        opened.push(args);
        return null;
      };
    });
  }

  async openedWindows(): Promise<unknown[][]> {
    return this.page.evaluate(() => (window as unknown as { __opened: unknown[][] }).__opened);
  }

  navItem(label: string): Locator {
    return this.page.locator('.side .nav-item', { hasText: label });
  }

  get navBadge(): Locator {
    return this.navItem('评审资产').locator('.nav-num');
  }

  get updatePill(): Locator {
    return this.page.locator('.top .upd-dot');
  }

  /** The frame's toast; its text stays after it fades, so read it with textContent. */
  get toast(): Locator {
    return this.page.locator('.toast');
  }

  async open(): Promise<void> {
    await this.navItem('评审资产').click();
    await this.heading.waitFor();
  }

  get heading(): Locator {
    return this.page.getByRole('heading', { name: '评审资产' });
  }

  button(name: string | RegExp): Locator {
    return this.page.locator('.page').getByRole('button', { name, exact: typeof name === 'string' });
  }

  figure(label: string): { value: Locator; detail: Locator; root: Locator } {
    const root = this.page.getByRole('group', { name: label, exact: true });
    return { root, value: root.locator('.v'), detail: root.locator('.d') };
  }

  group(label: string): Locator {
    return this.page.getByRole('region', { name: label, exact: true });
  }

  /** The groups of assets; the template tool below them is no group. */
  get groupLabels(): Locator {
    return this.page.locator('.asset-sec:not(.school-template) .asset-sec-h b');
  }

  card(name: string): {
    root: Locator;
    versions: Locator;
    badge: Locator;
    action: Locator;
    progress: Locator;
    failure: Locator;
  } {
    const root = this.page.getByRole('article', { name, exact: true });
    return {
      root,
      failure: root.getByRole('alert'),
      versions: root.locator('.am'),
      badge: root.locator('.acard-h .badge'),
      action: root.locator('.acard-foot .act').getByRole('button'),
      progress: root.locator('.acard-foot .upd-bar'),
    };
  }

  field(label: string): Locator {
    return this.page.getByLabel(label, { exact: true });
  }

  get emptyState(): Locator {
    return this.page.locator('.empty', { hasText: '还没有同步到资产' });
  }

  get clientNotice(): Locator {
    return this.page.locator('.client-notice');
  }
}
