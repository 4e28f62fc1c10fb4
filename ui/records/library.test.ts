import { describe, expect, it } from 'vitest';
import {
  diffLibrary,
  hasOwnPapers,
  removePaper,
  removeSamples,
  renamePaper,
  restorePaper,
  stampNewReviews,
  withTimeTexts,
} from './library';
import { sampleLibrary } from './sampleLibrary';
import { setIssueStatus, type Paper } from './records';
import { deriveRecheckVersion } from './recheck';

const now = new Date(2026, 11, 16, 15, 30).getTime();
const fresh: Paper = {
  ...sampleLibrary[0],
  id: 'p9',
  sample: undefined,
  updatedAt: '刚刚',
  versions: [{ ...sampleLibrary[0].versions[0], id: 'p9v1', date: '刚刚', provenance: { kind: 'simulation' } }],
};

describe('stampNewReviews', () => {
  it('stamps a new paper and its first version with the time of the step', () => {
    const [paper] = stampNewReviews([], [fresh], now);
    expect(paper.updatedAtMs).toBe(now);
    expect(paper.versions[0].dateMs).toBe(now);
  });

  it('stamps a re-review version and the paper, leaving the earlier version its own time', () => {
    const [first] = stampNewReviews([], [fresh], now - 3600_000);
    const rechecked = {
      ...first,
      updatedAt: '刚刚',
      versions: [...first.versions, deriveRecheckVersion(first, first.versions[0])],
    };
    const [paper] = stampNewReviews([first], [rechecked], now);
    expect(paper.versions.map((v) => v.dateMs)).toEqual([now - 3600_000, now]);
    expect(paper.updatedAtMs).toBe(now);
  });

  it('leaves the samples their texts and a status change its time', () => {
    const stamped = stampNewReviews([], [fresh], now - 60_000);
    const changed = setIssueStatus(stamped, 'p9', 'p1-1', 'fixed');
    const out = stampNewReviews(stamped, changed, now);
    expect(out).toBe(changed);
    expect(stampNewReviews([], sampleLibrary, now)).toBe(sampleLibrary);
  });
});

describe('withTimeTexts', () => {
  it('shows stored times relative to now and keeps the sample texts and records', () => {
    const [paper, sample] = withTimeTexts([...stampNewReviews([], [fresh], now - 5 * 60_000), sampleLibrary[1]], now);
    expect(paper.updatedAt).toBe('5 分钟前');
    expect(paper.versions[0].date).toBe('5 分钟前');
    expect(sample).toBe(sampleLibrary[1]);
  });
});

describe('rename, delete and undo', () => {
  it('renames with a trimmed title and ignores an empty one', () => {
    expect(renamePaper(sampleLibrary, 'p2', '  新题目 ')[1].title).toBe('新题目');
    expect(renamePaper(sampleLibrary, 'p2', '   ')).toBe(sampleLibrary);
  });

  it('puts a deleted paper back where it stood, once', () => {
    const { papers, removed } = removePaper(sampleLibrary, 'p2');
    expect(papers.map((p) => p.id)).toEqual(['p1', 'p3', 'p4']);
    const back = restorePaper(papers, removed!.paper, removed!.index);
    expect(back.map((p) => p.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
    expect(restorePaper(back, removed!.paper, removed!.index)).toBe(back);
  });

  it('keeps the user papers when the samples are removed', () => {
    const out = removeSamples([fresh, ...sampleLibrary]);
    expect(out).toEqual([fresh]);
    expect(hasOwnPapers(sampleLibrary)).toBe(false);
    expect(hasOwnPapers(out)).toBe(true);
  });
});

describe('diffLibrary', () => {
  it('writes only the paper whose status changed, without the order', () => {
    const next = setIssueStatus(sampleLibrary, 'p1', 'p1-1', 'fixed');
    const change = diffLibrary(sampleLibrary, next)!;
    expect(change.put.map((p) => p.id)).toEqual(['p1']);
    expect(change.remove).toEqual([]);
    expect(change.order).toBeUndefined();
  });

  it('writes a new paper with the new order, and a deletion with the order', () => {
    expect(diffLibrary(sampleLibrary, [fresh, ...sampleLibrary])).toEqual({
      put: [fresh],
      remove: [],
      order: ['p9', 'p1', 'p2', 'p3', 'p4'],
    });
    expect(diffLibrary(sampleLibrary, removePaper(sampleLibrary, 'p3').papers)).toEqual({
      put: [],
      remove: ['p3'],
      order: ['p1', 'p2', 'p4'],
    });
  });

  it('has nothing to write for the same list', () => {
    expect(diffLibrary(sampleLibrary, sampleLibrary)).toBeUndefined();
  });
});
