import { describe, expect, it } from 'vitest';
import { deriveRecheckVersion } from './recheck';
import { defaultDims, freshIssueSet, sampleLibrary } from './sampleLibrary';
import {
  makeDims,
  makeIssue,
  type Issue,
  type IssueStatus,
  type Paper,
  type PaperVersion,
  type SevenValues,
} from './records';

function version(score: number, dims: SevenValues | [], issues: readonly Issue[]): PaperVersion {
  const built = dims.length === 7 ? makeDims(...dims) : [];
  return { id: 'xv1', v: 1, date: '10-16 10:12', score, mode: '初检', dims: built, issues };
}

function paperWith(latest: PaperVersion): Paper {
  return {
    id: 'x',
    title: 't',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '质性研究',
    words: 0,
    chapters: 0,
    refCount: 0,
    updatedAt: '刚刚',
    versions: [latest],
  };
}

function sampleSetWith(status: (issue: Issue) => IssueStatus): Issue[] {
  return freshIssueSet().map((issue) => ({ ...issue, status: status(issue) }));
}

function p2Issue(id: string, status: IssueStatus): Issue {
  return makeIssue(id, 'P2', 't', '全文', '语言润色', 'q', 'c', 'a', undefined, status);
}

const p1 = sampleLibrary[0];
const p1v2 = p1.versions[1];
const p1Dims: SevenValues = [18, 12, 14, 13, 16, 15, 11];

describe('deriveRecheckVersion scoring', () => {
  it.each([
    { name: 'sample p1v2, one P1 fixed', paper: p1, latest: p1v2, score: 74, dims: [18, 13, 14, 13, 16, 15, 12] },
    {
      name: 'the four sample P0 fixed',
      latest: version(
        72,
        p1Dims,
        sampleSetWith((i) => (i.sev === 'P0' ? 'fixed' : 'open')),
      ),
      score: 84,
      dims: [18, 16, 16, 15, 16, 15, 15],
    },
    {
      name: 'all ten sample issues fixed',
      latest: version(
        72,
        p1Dims,
        sampleSetWith(() => 'fixed'),
      ),
      score: 93,
      dims: [18, 17, 17, 17, 17, 17, 17],
    },
    {
      name: 'two P2 fixed over tied weakest',
      latest: version(88, [17, 18, 16, 15, 16, 18, 15], [p2Issue('a', 'fixed'), p2Issue('b', 'fixed')]),
      score: 90,
      dims: [17, 18, 16, 16, 16, 18, 16],
    },
    {
      name: 'points beyond both ceilings are dropped',
      latest: version(
        94,
        [19, 20, 20, 20, 20, 20, 20],
        sampleSetWith((i) => (i.sev === 'P0' ? 'fixed' : 'ignored')).slice(0, 2),
      ),
      score: 95,
      dims: [20, 20, 20, 20, 20, 20, 20],
    },
    {
      name: 'ignored issues earn nothing',
      latest: version(70, p1Dims, [p2Issue('a', 'ignored'), p2Issue('b', 'ignored'), p2Issue('c', 'open')]),
      score: 70,
      dims: p1Dims,
    },
    {
      name: 'the first of equal weakest rises first',
      latest: version(80, [15, 12, 14, 13, 16, 15, 12], [p2Issue('a', 'fixed')]),
      score: 81,
      dims: [15, 13, 14, 13, 16, 15, 12],
    },
    {
      name: 'dimensions at or above 20 stay',
      latest: version(60, [20, 21, 20, 20, 25, 20, 20], [p2Issue('a', 'fixed'), p2Issue('b', 'fixed')]),
      score: 62,
      dims: [20, 21, 20, 20, 25, 20, 20],
    },
    {
      name: 'a fractional dimension stops at 20',
      latest: version(60, [19.5, 20, 20, 20, 20, 20, 20], [p2Issue('a', 'fixed'), p2Issue('b', 'fixed')]),
      score: 62,
      dims: [20, 20, 20, 20, 20, 20, 20],
    },
    {
      name: 'no dimensions: points only raise the score',
      latest: version(70, [], [p2Issue('a', 'fixed')]),
      score: 71,
      dims: [],
    },
  ])('gives the right score and dimensions: $name', ({ paper, latest, score, dims }) => {
    const next = deriveRecheckVersion(paper ?? paperWith(latest), latest);
    expect(next.score).toBe(score);
    expect(next.dims.map((d) => d.value)).toEqual(dims);
    expect(next.dims.map((d) => d.name)).toEqual(latest.dims.map((d) => d.name));
  });
});

describe('deriveRecheckVersion never lowers the score', () => {
  it.each([
    { name: 'a service score above 95 with nothing fixed stays', before: 98, fixed: 0, score: 98 },
    { name: 'a service score above 95 with a fix stays, not brought down to 95', before: 95.7, fixed: 1, score: 95.7 },
    { name: 'a score at 95 with fixes stays at 95', before: 95, fixed: 3, score: 95 },
    { name: 'a score below the ceiling with no change stays', before: 80, fixed: 0, score: 80 },
    { name: 'fixes near the ceiling rise only to 95', before: 93.5, fixed: 3, score: 95 },
    { name: 'a score of 100 stays at 100', before: 100, fixed: 2, score: 100 },
  ])('$name', ({ before, fixed, score }) => {
    const issues = Array.from({ length: fixed }, (_, i) => p2Issue(`f${i}`, 'fixed'));
    const latest = version(before, p1Dims, [...issues, p2Issue('o', 'open')]);
    const next = deriveRecheckVersion(paperWith(latest), latest);
    expect(next.score).toBe(score);
    expect(next.score).toBeGreaterThanOrEqual(before);
  });
});

describe('deriveRecheckVersion record', () => {
  it('numbers the next version after the existing ones and reports fixed and remaining counts', () => {
    const next = deriveRecheckVersion(p1, p1v2);
    expect(next).toMatchObject({ id: 'p1v3', v: 3, date: '刚刚', mode: '复审', note: '本轮修复 1 条，剩余 8 条待改' });
  });

  it('carries the open and the ignored issues, in order and as the same records, and leaves the fixed behind', () => {
    const next = deriveRecheckVersion(p1, p1v2);
    expect(next.issues.map((i) => i.id)).toEqual([
      'p1-1',
      'p1-2',
      'p1-3',
      'p1-4',
      'p1-6',
      'p1-7',
      'p1-8',
      'p1-9',
      'p1-10',
    ]);
    expect(next.issues.find((i) => i.id === 'p1-10')?.status).toBe('ignored');
    next.issues.forEach((issue) => expect(p1v2.issues).toContain(issue));
  });

  it('leaves a version whose issues are all settled with only the ignored ones, none open', () => {
    const latest = version(70, p1Dims, [p2Issue('a', 'fixed'), p2Issue('b', 'ignored')]);
    const next = deriveRecheckVersion(paperWith(latest), latest);
    expect(next.issues.map((i) => [i.id, i.status])).toEqual([['b', 'ignored']]);
    expect(next.note).toBe('本轮修复 1 条，剩余 0 条待改');
  });

  it('still produces a version when nothing was fixed', () => {
    const latest = version(70, p1Dims, [p2Issue('a', 'open')]);
    const next = deriveRecheckVersion(paperWith(latest), latest);
    expect(next).toMatchObject({
      id: 'xv2',
      v: 2,
      score: 70,
      date: '刚刚',
      mode: '复审',
      note: '本轮修复 0 条，剩余 1 条待改',
    });
    expect(next.issues).toEqual(latest.issues);
  });

  it('does not change the latest dimensions or the shared defaults while spreading points', () => {
    const latest: PaperVersion = {
      ...version(
        72,
        [],
        sampleSetWith(() => 'fixed'),
      ),
      dims: defaultDims,
    };
    const next = deriveRecheckVersion(paperWith(latest), latest);
    expect(defaultDims.map((d) => d.value)).toEqual(p1Dims);
    next.dims.forEach((dim) => expect(defaultDims).not.toContain(dim));
  });

  it('keeps a dimension nothing could assess unassessed, lifting only the scored ones', () => {
    const latest: PaperVersion = {
      ...version(90, [], [p2Issue('a', 'fixed'), p2Issue('b', 'fixed')]),
      dims: [
        { name: '文献综述', value: 0, assessed: false, note: '文中没有参考文献表' },
        { name: '写作规范', value: 17 },
      ],
    };
    expect(deriveRecheckVersion(paperWith(latest), latest).dims).toEqual([
      { name: '文献综述', value: 0, assessed: false, note: '文中没有参考文献表' },
      { name: '写作规范', value: 19 },
    ]);
  });
});
