// Command palette entries and their filtering. Pure: built from the library each time the palette draws.
import { isSimulated, latestVersion, type Paper } from '../records';
import { scoreLabel } from '../views/scoreScope';
import type { PageId } from './navigation';

export type PaletteAction = { kind: 'navigate'; page: PageId } | { kind: 'open'; paperId: string };

export interface PaletteEntry {
  label: string;
  hint: string;
  run: PaletteAction;
}

export const paletteRowLimit = 8;

const fixedEntries: readonly PaletteEntry[] = [
  { label: '去工作台', hint: '工作台', run: { kind: 'navigate', page: 'workbench' } },
  { label: '新建评审', hint: '上传论文', run: { kind: 'navigate', page: 'new' } },
  { label: '打开论文库', hint: '全部论文', run: { kind: 'navigate', page: 'library' } },
  { label: '设置', hint: '外观 / 隐私', run: { kind: 'navigate', page: 'settings' } },
];

export function paletteEntries(papers: readonly Paper[]): PaletteEntry[] {
  const paperEntries = papers.map((paper): PaletteEntry => {
    const latest = latestVersion(paper);
    // A simulated result is no score of the paper.
    const state = isSimulated(paper) ? '模拟结果' : latest ? scoreLabel(latest) : '未检测';
    return {
      label: paper.title,
      hint: `${state}${paper.sample ? ' · 示例' : ''}`,
      run: { kind: 'open', paperId: paper.id },
    };
  });
  return [...fixedEntries, ...paperEntries];
}

/** Case-sensitive, untrimmed substring match; only the first rows are shown, without a sign of more. */
export function visibleEntries(entries: readonly PaletteEntry[], query: string): PaletteEntry[] {
  const matching = query === '' ? entries : entries.filter((entry) => entry.label.includes(query));
  return matching.slice(0, paletteRowLimit);
}

/** The highlighted row after an arrow key: one step, wrapping at both ends; 0 when there are no rows. */
export function moveHighlight(index: number, step: 1 | -1, count: number): number {
  if (count === 0) return 0;
  return (index + step + count) % count;
}

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** The frame's own shortcuts: Ctrl K for the palette, Ctrl N for the new-review page (Meta on Apple keyboards). */
export type FrameShortcut = 'palette' | 'new';

export function frameShortcut(press: KeyPress): FrameShortcut | undefined {
  if (isPaletteShortcut(press)) return 'palette';
  if (!press.ctrlKey && !press.metaKey) return undefined;
  if (press.key === 'n' || press.key === 'N' || (press.code === 'KeyN' && !/^[a-zA-Z]$/.test(press.key))) return 'new';
  return undefined;
}

/**
 * Ctrl K or Meta K, with or without Shift and Alt. The physical key is accepted as well because
 * Alt combinations on some layouts report another character as the key.
 */
export function isPaletteShortcut(press: KeyPress): boolean {
  if (!press.ctrlKey && !press.metaKey) return false;
  if (press.key === 'k' || press.key === 'K') return true;
  return press.code === 'KeyK' && !/^[a-zA-Z]$/.test(press.key);
}
