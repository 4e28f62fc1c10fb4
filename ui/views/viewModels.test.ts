import { describe, expect, it } from 'vitest';
import {
  makeDims,
  makeIssue,
  sampleLibrary,
  type Issue,
  type IssueStatus,
  type Paper,
  type Severity,
} from '../records';
import { detailFacts, dimensionLook, filterButtons, filterIssues, marksEstimate, progressNote } from './detailModel';
import { chipLabels, paperCard, visiblePapers } from './libraryModel';
import { wanText, wordsText } from './paperModel';

const issue = (id: string, sev: Severity, status: IssueStatus = 'open'): Issue =>
  makeIssue(id, sev, `问题 ${id}`, '第 1 章', '方法规范', '原文', '条款', '建议', undefined, status);

const version = (v: number, score: number, issues: Issue[]) => ({
  id: `pxv${v}`,
  v,
  date: '刚刚',
  score,
  mode: v === 1 ? ('初检' as const) : ('复审' as const),
  dims: makeDims(18, 12, 14, 13, 16, 15, 11),
  issues,
});

const paperWith = (title: string, versions: ReturnType<typeof version>[], words = 10000): Paper => ({
  id: title,
  title,
  disc: '社会学',
  target: 'CSSCI',
  type: '质性研究',
  words,
  chapters: 3,
  refCount: 10,
  updatedAt: '刚刚',
  versions,
});

describe('word counts in units of ten thousand', () => {
  it.each([
    [32480, '3.2'],
    [12600, '1.3'],
    [11500, '1.2'],
    [10500, '1.1'],
    [1449, '0.1'],
    [0, '0.0'],
  ])('shows %i words as %s, rounding an exact half up', (words, text) => {
    expect(wanText(words)).toBe(text);
  });
});

describe('document length on cards and the detail page', () => {
  it.each([
    [1465, '1,465 字'],
    [9999, '9,999 字'],
    [10000, '1.0 万字'],
    [32480, '3.2 万字'],
  ])('shows %i characters as %s, never "0.1 万字" for a short paper', (words, text) => {
    expect(wordsText(words)).toBe(text);
  });
});

describe('library filtering', () => {
  const papers = [paperWith('Deep 学习', []), paperWith('deep 网络', []), paperWith(' 空格', [])];

  it('matches titles case-sensitively and without trimming', () => {
    expect(visiblePapers(papers, 'all', 'Deep').map((p) => p.title)).toEqual(['Deep 学习']);
    expect(visiblePapers(papers, 'all', 'deep').map((p) => p.title)).toEqual(['deep 网络']);
    expect(visiblePapers(papers, 'all', ' 空').map((p) => p.title)).toEqual([' 空格']);
    expect(visiblePapers(papers, 'all', '空格 ')).toEqual([]);
  });

  it('matches only titles, not other fields', () => {
    expect(visiblePapers(sampleLibrary, 'all', '社会学')).toEqual([]);
  });

  it('counts chips over the whole library', () => {
    expect(chipLabels(sampleLibrary)).toEqual({ all: '全部 4', todo: '待改 3', ok: '已达标 0', draft: '未检测 1' });
  });
});

describe('paper card', () => {
  it.each([
    [3, 3, 0],
    [4, 3, 1],
  ])('with %i open issues shows %i peek lines and %i more', (open, lines, more) => {
    const issues = Array.from({ length: open }, (_, k) => issue(String(k), 'P1'));
    const card = paperCard(paperWith('t', [version(1, 80, issues)]));
    expect([card.peek.length, card.peekMore]).toEqual([lines, more]);
  });

  it('counts a paper with only settled issues as passed, without peek', () => {
    const card = paperCard(paperWith('t', [version(1, 80, [issue('a', 'P0', 'fixed'), issue('b', 'P2', 'ignored')])]));
    expect(card.peek).toEqual([]);
    expect(card.action).toBe('看报告');
    expect(card.foot).toMatchObject({ kind: 'reviewed', open: 0 });
  });

  it('shows no change part for an unchanged score and a signed one otherwise', () => {
    const same = paperCard(paperWith('t', [version(1, 70, []), version(2, 70, [])]));
    const down = paperCard(paperWith('t', [version(1, 70, []), version(2, 66, [])]));
    expect(same.foot.kind === 'reviewed' && same.foot.change).toBeUndefined();
    expect(down.foot).toMatchObject({ change: { text: '· 较上版 -4', color: 'var(--down)' } });
  });

  it('shows 未解析 for a reviewed paper whose words were not counted', () => {
    expect(paperCard(paperWith('t', [version(1, 80, [])], 0)).meta).toBe('社会学 × CSSCI · 质性研究 · 未解析');
  });
});

describe('detail values', () => {
  it.each([
    [1, 8, 13],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
  ])('gives %i fixed of %i issues a progress of %i per cent', (fixed, total, pct) => {
    const issues = Array.from({ length: total }, (_, k) => issue(String(k), 'P2', k < fixed ? 'fixed' : 'open'));
    expect(detailFacts(paperWith('t', [version(1, 80, issues)]))?.progressPct).toBe(pct);
  });

  it('reaches settled issues only through their own filters', () => {
    const issues = [issue('1', 'P0'), issue('2', 'P0', 'fixed'), issue('3', 'P1', 'ignored'), issue('4', 'P1')];
    const ids = (filter: Parameters<typeof filterIssues>[1]) => filterIssues(issues, filter).map((i) => i.id);
    expect([ids('all'), ids('P0'), ids('P1'), ids('P2'), ids('fixed'), ids('ignored')]).toEqual([
      ['1', '4'],
      ['1'],
      ['4'],
      [],
      ['2'],
      ['3'],
    ]);
  });

  it('lists open format findings under their own 格式 filter, shown only when there are some', () => {
    const format = (id: string, status: IssueStatus = 'open') => ({ ...issue(id, 'P2', status), group: '格式' });
    const issues = [issue('1', 'P1'), format('2'), format('3', 'fixed')];
    const facts = detailFacts(paperWith('t', [version(1, 80, issues)]))!;
    expect(filterIssues(issues, 'format').map((i) => i.id)).toEqual(['2']);
    expect(filterButtons(facts).at(-1)).toEqual({ filter: 'format', label: '格式', count: 1 });
    const plain = detailFacts(paperWith('t', [version(1, 80, [issue('1', 'P1')])]))!;
    expect(filterButtons(plain).map((b) => b.filter)).not.toContain('format');
  });

  it('names both scores in the note of a fresh version after fixes in the previous one', () => {
    const paper = paperWith('t', [
      version(1, 68, [issue('1', 'P0', 'fixed'), issue('2', 'P1', 'fixed'), issue('3', 'P2')]),
      version(2, 74, [issue('3', 'P2')]),
    ]);
    expect(progressNote(detailFacts(paper)!)).toBe('本版剩余 1 条；上一版已解决 2 条，分数 68 → 74');
  });

  it.each([
    [12, true, 'var(--sev0)', 'P0'],
    [13, false, 'var(--sev1)', 'all'],
    [14, false, 'var(--sev1)', 'all'],
    [15, false, '#101828', 'all'],
  ])('treats a dimension of %i as low=%s', (value, low, color, filter) => {
    expect(dimensionLook(value)).toEqual({ low, color, filter });
  });
});

describe('a version nothing could be checked in, beside a scored one', () => {
  const unscored = (v: number, issues: Issue[] = []) => ({
    ...version(v, 0, issues),
    dims: makeDims(18, 12, 14, 13, 16, 15, 11).map((d) => ({ ...d, value: 0, assessed: false as const })),
  });
  it.each<[string, ReturnType<typeof version>[], number | undefined, string | undefined]>([
    [
      'a scored version after an unscored one shows no change from 0',
      [unscored(1), version(2, 80, [])],
      undefined,
      undefined,
    ],
    [
      'an unscored version after a scored one shows no fall to 0',
      [version(1, 80, []), unscored(2)],
      undefined,
      undefined,
    ],
    ['two scored versions show their change', [version(1, 70, []), version(2, 76, [])], 6, '· 较上版 +6'],
  ])('%s', (_title, versions, change, cardChange) => {
    const paper = paperWith('t', versions);
    expect(detailFacts(paper)!.change).toBe(change);
    const card = paperCard(paper);
    expect(card.foot.kind === 'reviewed' ? card.foot.change?.text : 'none').toBe(cardChange);
  });

  it('gives the library card of an unscored paper a dash, not 0', () => {
    expect(paperCard(paperWith('t', [version(1, 80, []), unscored(2)])).score).toMatchObject({ text: '—' });
  });

  it('offers no marks estimate for a paper nothing could be checked in', () => {
    expect(marksEstimate(paperWith('t', [unscored(1, [issue('1', 'P0', 'fixed'), issue('2', 'P2')])]))).toBeUndefined();
  });

  it('names no score of 0 in the note of a version after an unscored one', () => {
    const paper = paperWith('t', [
      unscored(1, [issue('1', 'P0', 'fixed'), issue('2', 'P2')]),
      version(2, 74, [issue('2', 'P2')]),
    ]);
    expect(progressNote(detailFacts(paper)!)).toBe('本版剩余 1 条；上一版已解决 1 条，分数 — → 74');
  });
});
