import { describe, expect, it } from 'vitest';
import type { Issue, PaperVersion, ScoreDimension } from '../records';
import {
  checksLine,
  dimensionCell,
  dimensionFigure,
  scopeLine,
  scoreLabel,
  scoreFigure,
  scoredDims,
  visibleIssues,
  defaultScope,
} from './scoreScope';

const version = (provenance?: PaperVersion['provenance']): PaperVersion => ({
  id: 'pv1',
  v: 1,
  date: '刚刚',
  score: 0,
  mode: '初检',
  dims: [],
  issues: [],
  ...(provenance ? { provenance } : {}),
});

const service = (extra: object = {}) => ({
  kind: 'service' as const,
  packs: [],
  notices: [],
  ruleCounts: [],
  ...extra,
});

describe('what a score measured', () => {
  it('shows no figure for a paper nothing could be checked in, and the figure otherwise', () => {
    expect(scoreFigure(version(service({ unscored: true })))).toBe('—');
    expect(scoreFigure({ ...version(service()), score: 91.5 })).toBe('91.5');
  });

  it.each<[string, PaperVersion, string]>([
    ['a scored version reads with its unit', { ...version(service()), score: 88.5 }, '88.5 分'],
    ['an unscored version reads 未评分, never 0 分', version(service({ unscored: true })), '未评分'],
  ])('labels %s', (_title, v, label) => {
    expect(scoreLabel(v)).toBe(label);
  });

  it('fills a comparison cell with 未评估 for an unassessed dimension and a dash for a missing one', () => {
    const v = {
      ...version(service()),
      dims: [
        { name: '文献综述', value: 0, assessed: false as const },
        { name: '写作规范', value: 17.5 },
      ],
    };
    expect(['文献综述', '写作规范', '创新贡献'].map((name) => dimensionCell(v, name))).toEqual(['未评估', '17.5', '—']);
  });

  it("states the service's scope line, and the app's own for results without one", () => {
    expect(scopeLine(version(service({ scope: '只查规范' })))).toBe('只查规范');
    expect(scopeLine(version({ kind: 'simulation' }))).toBe(defaultScope);
  });

  it.each<[string, ScoreDimension, string, string]>([
    [
      'an assessed dimension lists its checks and findings',
      { name: '写作规范', value: 18.5, checks: [{ rule: '句子过长', findings: 3, assessed: true }] },
      '18.5',
      '句子过长 3 处',
    ],
    [
      'an unassessed dimension says why its checks could not read anything',
      {
        name: '文献综述',
        value: 0,
        assessed: false,
        note: '文中没有参考文献表',
        checks: [{ rule: '未引用的文献', findings: 0, assessed: false }],
      },
      '未评估',
      '未引用的文献 0 处（无可检查内容）',
    ],
    [
      'a reminder is marked as costing nothing',
      {
        name: '创新贡献',
        value: 0,
        assessed: false,
        note: '其检查项只作提醒、不计分',
        checks: [{ rule: '摘要没有具体发现', findings: 1, assessed: true, reminder: true }],
      },
      '未评估',
      '摘要没有具体发现 1 处（提醒，不计分）',
    ],
    ['a stored dimension without checks says nothing more', { name: '理论框架', value: 16 }, '16', ''],
  ])('%s', (_name, dim, figure, line) => {
    expect(dimensionFigure(dim)).toBe(figure);
    expect(checksLine(dim)).toBe(line);
  });

  it('leaves unassessed dimensions off the radar', () => {
    const dims: ScoreDimension[] = [
      { name: '甲', value: 20 },
      { name: '乙', value: 0, assessed: false },
    ];
    expect(scoredDims(dims).map((d) => d.name)).toEqual(['甲']);
  });
});

describe('showing every finding', () => {
  const issue = (id: string, unlisted?: true): Issue => ({
    id,
    sev: 'P2',
    title: id,
    chapter: '第一章',
    source: '结构润色',
    quote: '',
    clause: '',
    advice: '',
    status: 'open',
    ...(unlisted ? { unlisted } : {}),
  });

  it('lists the listed findings, and all of them in order once asked', () => {
    const issues = [issue('a'), issue('b'), issue('c', true)];
    expect(visibleIssues(issues, false).map((i) => i.id)).toEqual(['a', 'b']);
    expect(visibleIssues(issues, true).map((i) => i.id)).toEqual(['a', 'b', 'c']);
  });
});
