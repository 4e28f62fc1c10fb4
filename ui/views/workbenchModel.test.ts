import { describe, expect, it } from 'vitest';
import { sampleLibrary, type Paper, type PaperVersion } from '../records';
import type { ReviewTask } from '../review';
import { deriveWorkbench, figureText, ringCircumference, scoreWithUnit } from './workbenchModel';

function settleAll(papers: readonly Paper[]): readonly Paper[] {
  return papers.map((paper) => ({
    ...paper,
    versions: paper.versions.map((v, i, all) =>
      i === all.length - 1 ? { ...v, issues: v.issues.map((issue) => ({ ...issue, status: 'fixed' as const })) } : v,
    ),
  }));
}

function withScores(paper: Paper, ...scores: number[]): Paper {
  const base = paper.versions[paper.versions.length - 1];
  const versions: PaperVersion[] = scores.map((score, i) => ({ ...base, id: `${paper.id}v${i + 1}`, v: i + 1, score }));
  return { ...paper, versions };
}

/** The versions, each a score or null for one nothing in the paper could be checked in. */
function withReviews(paper: Paper, ...scores: (number | null)[]): Paper {
  const scored = withScores(paper, ...scores.map((score) => score ?? 0));
  const service = { kind: 'service' as const, packs: [], notices: [], ruleCounts: [] };
  return {
    ...scored,
    versions: scored.versions.map((version, i) => ({
      ...version,
      provenance: scores[i] === null ? { ...service, unscored: true as const } : service,
    })),
  };
}

function copies(n: number): Paper[] {
  return Array.from({ length: n }, (_, i) => ({ ...sampleLibrary[2], id: `c${i}`, title: `论文 ${i}` }));
}

describe('workbench with the sample library', () => {
  const model = deriveWorkbench(sampleLibrary, null);

  it('counts three papers to fix and four P0 issues in the head line', () => {
    expect(model.headLine).toBe('示例论文：3 篇论文待改，其中 4 条 P0 必须处理。');
  });

  it('continues with p1: 72 points, 8 open of which 4 P0', () => {
    // The samples' times are made up: the banner says it is a sample instead.
    expect(model.banner).toMatchObject({ paperId: 'p1', score: 72, open: 8, p0: 4, updatedAt: '示例论文' });
    expect(model.banner!.ringOffset).toBeCloseTo(ringCircumference * 0.28, 6);
  });

  it('shows 3 papers with 13 open, 4 P0 in the severity colour and a gain of +4', () => {
    expect(model.figures.map((f) => [f.value, f.valueTone, f.unit, f.detail])).toEqual([
      ['3', 'normal', '篇', '共 13 条待办'],
      ['4', 'sev0', '条', '影响能否达标的硬伤'],
      ['+4', 'up', undefined, '改后复审对比'],
    ]);
  });

  it('lists the papers to fix and the reviewed papers, never the unreviewed p4', () => {
    expect(model.todo.map((r) => [r.paperId, r.p0, r.open, r.score, r.meta])).toEqual([
      ['p1', 4, 8, 72, '新闻传播学 · 复审 · 示例'],
      ['p2', 0, 3, 81, '新闻传播学 · 初检 · 示例'],
      ['p3', 0, 2, 88, '新闻传播学 · 初检 · 示例'],
    ]);
    expect(model.recent.map((r) => [r.paperId, r.meta, r.score, r.mark])).toEqual([
      ['p1', 'v2', 72, '示例'],
      ['p2', 'v1', 81, '示例'],
      ['p3', 'v1', 88, '示例'],
    ]);
    expect(model.task).toBeUndefined();
  });
});

describe('workbench with papers nothing could be checked in', () => {
  const gain = (papers: Paper[]) => deriveWorkbench(papers, null).figures[2].value;
  it.each<[string, (number | null)[], string]>([
    ['an unscored first version is not a 0 to gain from', [null, 80], '0'],
    ['an unscored first version before two scored ones: the gain counts from the first scored', [null, 70, 76], '+6'],
    ['an unscored latest version is not a loss to 0', [80, null], '0'],
    ['an unscored version between two scored ones does not break the gain', [70, null, 75], '+5'],
    ['only unscored versions gain nothing', [null, null], '0'],
  ])('%s', (_title, scores, expected) => {
    expect(gain([withReviews(sampleLibrary[0], ...scores)])).toBe(expected);
  });

  it('gives a paper without a score no figure and no arc on the banner, the lists and the recent rows', () => {
    const model = deriveWorkbench([withReviews(sampleLibrary[0], 70, null)], null);
    expect(model.banner).toMatchObject({ paperId: 'p1', score: undefined });
    expect(model.banner!.ringOffset).toBeCloseTo(ringCircumference, 6);
    expect(model.todo.map((r) => r.score)).toEqual([undefined]);
    expect(model.recent.map((r) => r.score)).toEqual([undefined]);
    expect([figureText(undefined), scoreWithUnit(undefined), scoreWithUnit(72.5)]).toEqual(['—', '未评分', '72.5 分']);
  });
});

describe('workbench edge cases', () => {
  it.each<[string, readonly Paper[], Partial<Record<'banner' | 'todo' | 'recent' | 'figures', unknown>>]>([
    [
      'everything settled: no banner, nothing to do, zero figures in the normal colour, recent list kept',
      settleAll(sampleLibrary),
      {
        banner: undefined,
        todo: [],
        recent: expect.arrayContaining([expect.objectContaining({ paperId: 'p3' })]),
        figures: [
          expect.objectContaining({ value: '0', valueTone: 'normal', detail: '共 0 条待办' }),
          expect.objectContaining({ value: '0', valueTone: 'normal' }),
          expect.objectContaining({ value: '+4', valueTone: 'up' }),
        ],
      },
    ],
    [
      'no paper with an open P0: the first paper to fix in list order',
      [sampleLibrary[3], sampleLibrary[2], sampleLibrary[1]],
      { banner: expect.objectContaining({ paperId: 'p3' }) },
    ],
    [
      'a re-review that scored lower: the gain keeps its minus sign in the falling colour',
      [withScores(sampleLibrary[0], 80, 75), sampleLibrary[1]],
      { figures: expect.arrayContaining([expect.objectContaining({ value: '-5', valueTone: 'down' })]) },
    ],
    [
      'decimal service scores sum without float noise: 72.5 → 75.8 gains +3.3, not +3.2999999999999972',
      [withScores(sampleLibrary[0], 72.5, 75.8)],
      { figures: expect.arrayContaining([expect.objectContaining({ label: '↗ 本周提分', value: '+3.3' })]) },
    ],
    [
      'a gain of zero shows 0 in the rising colour',
      [withScores(sampleLibrary[0], 70, 70)],
      {
        figures: expect.arrayContaining([
          expect.objectContaining({ label: '↗ 本周提分', value: '0', valueTone: 'up' }),
        ]),
      },
    ],
  ])('%s', (_case, papers, expected) => {
    expect(deriveWorkbench(papers, null)).toMatchObject(expected);
  });

  it('takes the paper with the most open P0 issues, not the first in the list', () => {
    const papers = [sampleLibrary[1], sampleLibrary[2], sampleLibrary[0]];
    expect(deriveWorkbench(papers, null).banner?.paperId).toBe('p1');
  });

  it('shows four recent rows of five reviewed papers but every paper to fix', () => {
    const model = deriveWorkbench(copies(5), null);
    expect(model.recent.map((r) => r.paperId)).toEqual(['c0', 'c1', 'c2', 'c3']);
    expect(model.todo).toHaveLength(5);
  });

  it('puts a re-reviewed paper nowhere new in the recent list', () => {
    const own = sampleLibrary.map((p): Paper => ({ ...p, sample: undefined }));
    const rereviewed = own.map((p) => (p.id === 'p2' ? { ...p, updatedAt: '刚刚' } : p));
    expect(deriveWorkbench(rereviewed, null).recent.map((r) => [r.paperId, r.meta])).toEqual([
      ['p1', '今天 14:20 · v2'],
      ['p2', '刚刚 · v1'],
      ['p3', '10-17 09:31 · v1'],
    ]);
  });

  it.each<[Partial<ReviewTask>, object]>([
    [
      { kind: 'initial', title: '初稿', pct: 37.5, phase: '结构诊断与评分', remain: '6 分钟' },
      { heading: '◔ 正在检测：初稿', badge: '37.5%', barWidth: '37.5%', remainLine: '剩余约 6 分钟 · 可继续做别的事' },
    ],
    [
      { kind: 'revision', title: '二稿', pct: 0, phase: '排队中', remain: '' },
      { heading: '◔ 正在复审：二稿', badge: '0%', phase: '排队中', remainLine: '可继续做别的事' },
    ],
  ])('describes the running task with only what the service said %#', (task, card) => {
    const full: ReviewTask = { id: 't1', paperId: '', startedAt: 0, totalMs: 1, ...task } as ReviewTask;
    expect(deriveWorkbench(sampleLibrary, full).task).toMatchObject(card);
  });
});

describe('samples beside the user papers', () => {
  const own: Paper = {
    ...sampleLibrary[2],
    id: 'p1700000000000',
    title: '我的论文',
    sample: undefined,
    versions: sampleLibrary[2].versions.map((v) => ({ ...v, id: `p1700000000000v${v.v}` })),
  };

  it('leaves the samples out of the figures, the banner and the lists once the user has a paper', () => {
    const model = deriveWorkbench([own, ...sampleLibrary], null);
    expect(model.headLine).toBe('你有 1 篇论文待改，其中 0 条 P0 必须处理。');
    expect(model.banner?.paperId).toBe(own.id);
    expect(model.todo.map((t) => t.paperId)).toEqual([own.id]);
    expect(model.recent.map((r) => r.paperId)).toEqual([own.id]);
  });

  it('still counts the samples while they are all there is', () => {
    expect(deriveWorkbench(sampleLibrary, null).todo).toHaveLength(3);
  });
});

describe('a simulated result beside the user papers', () => {
  const own = (id: string, kind: 'service' | 'simulation'): Paper => ({
    ...sampleLibrary[0],
    id,
    title: `论文 ${id}`,
    sample: undefined,
    versions: [
      {
        ...sampleLibrary[0].versions[0],
        id: `${id}v1`,
        provenance: kind === 'service' ? { kind, packs: [], notices: [], ruleCounts: [] } : { kind },
      },
    ],
  });

  it('counts the simulated paper in no figure, never continues it, and marks it in the recent list', () => {
    const model = deriveWorkbench([own('s1', 'simulation'), own('r1', 'service'), ...sampleLibrary], null);
    expect(model.headLine).toBe('你有 1 篇论文待改，其中 4 条 P0 必须处理。');
    expect(model.banner?.paperId).toBe('r1');
    expect(model.figures.map((f) => f.value)).toEqual(['1', '4', '0']);
    expect(model.todo.map((t) => t.paperId)).toEqual(['r1']);
    expect(model.recent.map((r) => [r.paperId, r.score, r.mark])).toEqual([
      ['s1', undefined, '模拟结果'],
      ['r1', 68, undefined],
    ]);
  });

  it('offers nothing to continue when the only paper is simulated', () => {
    const model = deriveWorkbench([own('s1', 'simulation'), ...sampleLibrary], null);
    expect(model.banner).toBeUndefined();
    expect(model.figures.map((f) => f.value)).toEqual(['0', '0', '0']);
  });
});
