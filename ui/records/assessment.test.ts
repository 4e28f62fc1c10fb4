import { describe, expect, it } from 'vitest';
import { scoreOf } from './assessment';
import { compareVersions } from './compareVersions';
import { deriveRecheckVersion } from './recheck';
import { makeIssue, type Paper, type PaperVersion, type ScoreDimension, type VersionProvenance } from './records';

const service = (unscored: boolean): VersionProvenance => ({
  kind: 'service',
  packs: [],
  notices: [],
  ruleCounts: [],
  ...(unscored ? { unscored: true as const } : {}),
});

const dim = (name: string, value: number | null): ScoreDimension =>
  value === null ? { name, value: 0, assessed: false, note: '没有可检查的内容' } : { name, value };

function version(v: number, score: number | null, dims: ScoreDimension[]): PaperVersion {
  return {
    id: `pv${v}`,
    v,
    date: '刚刚',
    score: score ?? 0,
    mode: v === 1 ? '初检' : '复审',
    dims,
    issues: [],
    provenance: service(score === null),
  };
}

const unscored = version(1, null, [dim('写作规范', null), dim('文献综述', null)]);
const scored = version(2, 88.5, [dim('写作规范', 17), dim('文献综述', 16)]);
const partly = version(3, 90, [dim('写作规范', 18), dim('文献综述', null)]);

describe('a version or dimension without a score is not read as 0', () => {
  it.each<[string, PaperVersion, number | undefined]>([
    ['a scored version gives its score', scored, 88.5],
    ['a version the service could not score has none', unscored, undefined],
    [
      'a version whose every dimension is unassessed has none, whoever made it',
      { ...unscored, provenance: { kind: 'estimate' } },
      undefined,
    ],
    ['a version with some dimensions unassessed keeps its score', partly, 90],
    ['an old record without dimensions keeps its score', { ...scored, dims: [], provenance: undefined }, 88.5],
  ])('%s', (_title, v, expected) => {
    expect(scoreOf(v)).toBe(expected);
  });

  it.each<[string, PaperVersion, PaperVersion, number | undefined, (number | undefined)[]]>([
    ['an unscored version against a scored one shows no change', unscored, scored, undefined, [undefined, undefined]],
    ['a scored version against an unscored one shows no change', scored, unscored, undefined, [undefined, undefined]],
    ['a dimension assessed on one side only shows no change', scored, partly, 1.5, [1, undefined]],
    [
      'two scored versions show their change',
      scored,
      { ...scored, score: 91, dims: [dim('写作规范', 19), dim('文献综述', 15.5)] },
      2.5,
      [2, -0.5],
    ],
  ])('%s', (_title, before, after, scoreDiff, dimDiffs) => {
    const change = compareVersions(before, after);
    expect(change.scoreDiff).toBe(scoreDiff);
    expect(change.dims.map((d) => d.diff)).toEqual(dimDiffs);
  });

  it('shows an unassessed dimension as having no value, not 0', () => {
    const change = compareVersions(partly, scored);
    expect(change.dims.find((d) => d.name === '文献综述')).toMatchObject({ before: undefined, after: 16 });
  });

  it('gives no score to a quick re-review of a paper nothing could be checked in', () => {
    const latest = {
      ...unscored,
      issues: [makeIssue('a', 'P0', 't', '全文', '格式', 'q', 'c', 'a', undefined, 'fixed')],
    };
    const paper: Paper = {
      id: 'p',
      title: 't',
      disc: '法学',
      target: '硕士',
      type: '学位论文',
      words: 0,
      chapters: 0,
      refCount: 0,
      updatedAt: '刚刚',
      versions: [latest],
    };
    const estimate = deriveRecheckVersion(paper, latest);
    expect(estimate.score).toBe(0);
    expect(scoreOf(estimate)).toBeUndefined();
  });
});
