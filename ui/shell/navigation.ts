// Pages, sidebar items and the top bar's indicators, derived from frame state. Pure.
import { formatPercent } from '../records';

export type PageId = 'workbench' | 'new' | 'library' | 'assets' | 'detail' | 'settings' | 'intro';

export const pageTitles: Readonly<Record<PageId, string>> = {
  workbench: '工作台',
  new: '新建评审',
  library: '论文库',
  assets: '评审资产',
  detail: '论文详情',
  settings: '设置',
  intro: '产品介绍',
};

export type NavItemId = 'workbench' | 'new' | 'library' | 'assets' | 'settings';

export interface NavItem {
  id: NavItemId;
  ico: string;
  label: string;
}

export interface NavGroup {
  label: string;
  items: readonly NavItem[];
}

export const navGroups: readonly NavGroup[] = [
  {
    label: '工作区',
    items: [
      { id: 'workbench', ico: '◈', label: '工作台' },
      { id: 'new', ico: '↑', label: '新建评审' },
      { id: 'library', ico: '▤', label: '论文库' },
      { id: 'assets', ico: '◫', label: '评审资产' },
    ],
  },
  { label: '账户', items: [{ id: 'settings', ico: '⚙', label: '设置' }] },
];

/** The detail page belongs to the library, so its item stays marked there. */
export function isNavItemCurrent(item: NavItemId, page: PageId): boolean {
  return item === page || (item === 'library' && page === 'detail');
}

/** The number shown at the right end of an item, or null for no badge. */
export function navBadge(item: NavItemId, paperCount: number, updateCount: number): number | null {
  if (item === 'library') return paperCount;
  if (item === 'assets' && updateCount > 0) return updateCount;
  return null;
}

/** The top bar's update pill, shown only while there is something to update. */
export function updatePillText(updateCount: number): string | null {
  return updateCount > 0 ? `↑ ${updateCount} 项更新` : null;
}

/** Only the start page gets the emphasised crumb. */
export function crumbFor(page: PageId): { text: string; emphasised: boolean } {
  return { text: pageTitles[page], emphasised: page === 'workbench' };
}

/** What the frame needs to know of the task in the slot. */
export interface TaskSummary {
  id: string;
  kind: string;
  paperId: string;
  title: string;
  pct: number;
  phase: string;
  /** Set on a first review that ended without a result. */
  error?: string;
}

export function bellToast(task: TaskSummary | null): string {
  if (!task) return '暂无进行中的任务';
  if (task.error !== undefined) return `评审失败：${task.title}（${task.error}）`;
  const verb = task.kind === 'initial' ? '检测' : '复审';
  return `正在${verb}：${task.title}（${formatPercent(task.pct)}）`;
}

export type TaskJump = { kind: 'none' } | { kind: 'open'; paperId: string } | { kind: 'toast'; text: string };

/** Where pressing the running task leads: a re-review back to its paper, anything else to a progress toast. */
export function taskJump(task: TaskSummary | null): TaskJump {
  if (!task) return { kind: 'none' };
  if (task.error !== undefined) return { kind: 'toast', text: `评审失败：${task.error}` };
  if (task.kind !== 'initial' && task.paperId) return { kind: 'open', paperId: task.paperId };
  return { kind: 'toast', text: `正在检测：${task.phase} · ${formatPercent(task.pct)}` };
}

/** Identity of the page element: a new page or a new paper starts the page's own state afresh. */
export function pageKey(page: PageId, selectedPaperId: string | null): string {
  return `${page}-${selectedPaperId ?? ''}`;
}
