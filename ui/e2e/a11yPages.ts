/** Visits the main pages of the app in one theme and runs axe-core's WCAG 2.1 A/AA rules on each. */
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export interface AxeViolation {
  id: string;
  impact: string | null;
  nodes: { target: string[]; html: string; failureSummary?: string }[];
}

export const wcagTags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** The rules that fail when a control has no name a screen reader can read. */
export const namingRules = new Set([
  'button-name',
  'link-name',
  'input-button-name',
  'label',
  'select-name',
  'aria-command-name',
  'aria-input-field-name',
  'aria-toggle-field-name',
  'aria-meter-name',
  'aria-progressbar-name',
  'aria-tooltip-name',
  'aria-treeitem-name',
  'frame-title',
  'image-alt',
  'svg-img-alt',
  'role-img-alt',
]);

/** Runs the WCAG 2.1 A/AA rules, or only the named rules. */
export async function runAxe(page: Page, rules?: readonly string[]): Promise<AxeViolation[]> {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  const runOnly = rules ? { type: 'rule', values: [...rules] } : { type: 'tag', values: wcagTags };
  return page.evaluate(async (only) => {
    type Axe = { run: (ctx: unknown, opts: unknown) => Promise<{ violations: AxeViolation[] }> };
    const axe = (window as unknown as { axe: Axe }).axe;
    const result = await axe.run(document, { runOnly: only, resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => ({ target: n.target, html: n.html.slice(0, 160), failureSummary: n.failureSummary })),
    }));
  }, runOnly);
}

/**
 * Controls whose accessible name is only a symbol ("⚙", "🔔", "?"): axe accepts them, a screen reader reads them
 * as noise.
 */
export async function symbolOnlyNames(page: Page, surface: string): Promise<string[]> {
  const tree = await page.locator('body').ariaSnapshot();
  const names = [...tree.matchAll(/- (button|switch|link|tab|checkbox|radio|combobox|textbox) "([^"]*)"/g)];
  return names.filter((m) => !/[\p{L}\p{N}]/u.test(m[2])).map((m) => `${surface}: ${m[1]} "${m[2]}"`);
}

/** One line per failing element, for a readable assertion message. */
export function describeViolations(surface: string, violations: AxeViolation[]): string[] {
  return violations.flatMap((v) => v.nodes.map((n) => `${surface}: ${v.id} ${n.target.join(' ')} ${n.html}`));
}

/** The surfaces a student meets, each reached the way a student reaches it, one after another in one window. */
export const mainPages: { name: string; open: (page: Page) => Promise<void> }[] = [
  { name: 'workbench', open: (page) => navTo(page, '工作台') },
  { name: 'new', open: (page) => navTo(page, '新建评审') },
  { name: 'library', open: (page) => navTo(page, '论文库') },
  {
    name: 'detail overview',
    open: async (page) => {
      await navTo(page, '论文库');
      await page.locator('.pcard .pcard-title').first().click();
      await page.locator('.detail-h').waitFor();
      await settle(page);
    },
  },
  { name: 'detail issues', open: (page) => detailTab(page, '问题') },
  {
    name: 'issue drawer',
    open: async (page) => {
      await page.locator('.issue-row').first().click();
      await page.getByRole('dialog', { name: '问题详情' }).waitFor();
      await settle(page);
    },
  },
  {
    name: 'detail reports',
    open: async (page) => {
      await page.keyboard.press('Escape');
      await detailTab(page, '报告');
    },
  },
  { name: 'detail versions', open: (page) => detailTab(page, '版本') },
  { name: 'assets', open: (page) => navTo(page, '评审资产') },
  { name: 'settings', open: (page) => navTo(page, '设置') },
  ...['通知', '外观', '隐私与数据', '快捷键', '关于'].map((section) => ({
    name: `settings ${section}`,
    open: async (page: Page) => {
      await page.locator('.set-nav button', { hasText: section }).click();
      await settle(page);
    },
  })),
  {
    name: 'intro',
    open: async (page) => {
      await page.locator('.set-nav button', { hasText: '关于' }).click();
      await page.getByRole('button', { name: '查看方法论与对照' }).click();
      await settle(page);
    },
  },
  {
    name: 'palette',
    open: async (page) => {
      await page.keyboard.press('Control+k');
      await page.locator('.cmdk-in input').waitFor();
      await settle(page);
    },
  },
];

async function detailTab(page: Page, name: string): Promise<void> {
  await page.getByRole('tab', { name: new RegExp(`^${name}`) }).click();
  await settle(page);
}

async function navTo(page: Page, label: string): Promise<void> {
  await page.locator('aside.side .nav-item', { hasText: label }).click();
  await settle(page);
}

// The pages stagger their cards in and fade overlays: axe must see the settled colours.
function settle(page: Page): Promise<void> {
  return page.waitForTimeout(700);
}
