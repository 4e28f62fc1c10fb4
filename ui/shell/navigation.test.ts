import { describe, expect, it } from 'vitest';
import {
  bellToast,
  isNavItemCurrent,
  navBadge,
  navGroups,
  taskJump,
  type PageId,
  type TaskSummary,
} from './navigation';

const task = (over: Partial<TaskSummary>): TaskSummary => ({
  id: 't1',
  kind: 'initial',
  paperId: '',
  title: '论文甲',
  pct: 40,
  phase: '结构诊断与评分',
  ...over,
});

describe('navigation marks', () => {
  const marked = (page: PageId) =>
    navGroups
      .flatMap((group) => group.items)
      .filter((item) => isNavItemCurrent(item.id, page))
      .map((i) => i.id);

  it.each([
    ['workbench', ['workbench']],
    ['detail', ['library']],
    ['library', ['library']],
    ['intro', []],
    ['settings', ['settings']],
  ] as const)('marks exactly the right item on %s', (page, expected) => {
    expect(marked(page)).toEqual(expected);
  });
});

describe('badges', () => {
  it('always counts the library, also when empty, and hides the assets badge at zero', () => {
    expect(navBadge('library', 0, 0)).toBe(0);
    expect(navBadge('assets', 4, 0)).toBeNull();
    expect(navBadge('assets', 4, 3)).toBe(3);
    expect(navBadge('workbench', 4, 3)).toBeNull();
  });
});

describe('task indicators', () => {
  it.each([
    [null, '暂无进行中的任务'],
    [task({ kind: 'recheck', paperId: 'p1', title: 'T' }), '正在复审：T（40%）'],
    [task({ kind: 'initial' }), '正在检测：论文甲（40%）'],
  ])('bell toast for %j', (t, text) => {
    expect(bellToast(t)).toBe(text);
  });

  it('opens the paper of a re-review and toasts the progress of a first review', () => {
    expect(taskJump(null)).toEqual({ kind: 'none' });
    expect(taskJump(task({ kind: 'recheck', paperId: 'p2' }))).toEqual({ kind: 'open', paperId: 'p2' });
    expect(taskJump(task({ kind: 'recheck', paperId: '' }))).toEqual({
      kind: 'toast',
      text: '正在检测：结构诊断与评分 · 40%',
    });
  });
});
