import { describe, expect, it } from 'vitest';
import { sampleLibrary, type Paper } from '../records';
import { frameShortcut, isPaletteShortcut, moveHighlight, paletteEntries, visibleEntries } from './palette';

function paper(id: string, title: string, scores: number[] = []): Paper {
  return {
    id,
    title,
    disc: '社会学',
    target: 'CSSCI',
    type: '质性研究',
    words: 0,
    chapters: 0,
    refCount: 0,
    updatedAt: '刚刚',
    versions: scores.map((score, i) => ({
      id: `${id}v${i + 1}`,
      v: i + 1,
      date: '刚刚',
      score,
      mode: i === 0 ? '初检' : '复审',
      dims: [],
      issues: [],
    })),
  };
}

const labels = (query: string, papers: readonly Paper[]) =>
  visibleEntries(paletteEntries(papers), query).map((entry) => entry.label);

describe('palette rows', () => {
  it('shows the four pages and the first four papers for an empty query', () => {
    const rows = visibleEntries(paletteEntries(sampleLibrary), '');
    expect(rows).toHaveLength(8);
    expect(rows.slice(0, 4).map((row) => row.label)).toEqual(['去工作台', '新建评审', '打开论文库', '设置']);
    expect(rows.slice(4).map((row) => row.label)).toEqual(sampleLibrary.slice(0, 4).map((p) => p.title));
  });

  it('never shows more than eight rows however many papers match', () => {
    const many = Array.from({ length: 12 }, (_, i) => paper(`p${i}`, `论文 ${i}`));
    expect(labels('论文', many)).toHaveLength(8);
  });

  it('hints the latest score, not the first, and marks a paper without review', () => {
    const entries = paletteEntries([paper('a', 'A', [68, 81]), paper('b', 'B')]);
    expect(entries.slice(4).map((entry) => entry.hint)).toEqual(['81 分', '未检测']);
    expect(entries[5].run).toEqual({ kind: 'open', paperId: 'b' });
  });

  it('hints a paper nothing could be checked in as unscored, not as 0 分', () => {
    const checked = paper('c', 'C', [0]);
    const version = checked.versions[0];
    const unscored = {
      ...checked,
      versions: [
        {
          ...version,
          provenance: { kind: 'service' as const, packs: [], notices: [], ruleCounts: [], unscored: true as const },
        },
      ],
    };
    expect(paletteEntries([unscored])[4].hint).toBe('未评分');
  });

  it.each([
    ['设置', ['设置', '界面设置研究']],
    ['AI', ['AI 写作']],
    ['ai', ['ai 伦理']],
    [' ', ['AI 写作', 'ai 伦理']],
    ['  ', []],
    ['不存在的标题', []],
  ])('filters %j by exact, case-sensitive, untrimmed substring', (query, expected) => {
    const papers = [paper('a', '界面设置研究'), paper('b', 'AI 写作'), paper('c', 'ai 伦理')];
    expect(labels(query, papers)).toEqual(expected);
  });

  it('lists a paper added to the library at once', () => {
    const grown = [paper('new', '新论文'), ...sampleLibrary];
    expect(labels('', grown)[4]).toBe('新论文');
  });
});

describe('palette shortcut', () => {
  it.each([
    [{ key: 'k', ctrlKey: true, metaKey: false }, true],
    [{ key: 'K', ctrlKey: true, metaKey: false }, true],
    [{ key: 'k', ctrlKey: false, metaKey: true }, true],
    [{ key: '˚', code: 'KeyK', ctrlKey: false, metaKey: true }, true],
    [{ key: 'k', ctrlKey: false, metaKey: false }, false],
    [{ key: 'j', code: 'KeyK', ctrlKey: true, metaKey: false }, false],
    [{ key: 'l', ctrlKey: true, metaKey: false }, false],
  ])('recognises %j as the shortcut: %s', (press, expected) => {
    expect(isPaletteShortcut(press)).toBe(expected);
  });
});

describe('keyboard paths of the frame', () => {
  it.each([
    [{ key: 'k', ctrlKey: true, metaKey: false }, 'palette'],
    [{ key: 'n', ctrlKey: true, metaKey: false }, 'new'],
    [{ key: 'N', ctrlKey: false, metaKey: true }, 'new'],
    [{ key: 'n', ctrlKey: false, metaKey: false }, undefined],
    [{ key: 'd', ctrlKey: true, metaKey: false }, undefined],
  ])('maps %o to %s', (press, shortcut) => {
    expect(frameShortcut(press)).toBe(shortcut);
  });

  it.each([
    [0, 1, 8, 1],
    [7, 1, 8, 0],
    [0, -1, 8, 7],
    [0, 1, 0, 0],
  ] as const)(
    'moves the highlight from %i by %i among %i rows to %i, wrapping at the ends',
    (index, step, count, next) => {
      expect(moveHighlight(index, step, count)).toBe(next);
    },
  );
});
