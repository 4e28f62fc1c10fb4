import { describe, expect, it } from 'vitest';
import { deriveRecheckVersion } from './recheck';
import { makeDims, type Issue, type IssueStatus, type Paper, type PaperVersion } from './records';
import { appendRevisedVersion, carryBase, isSimulated, replaceSimulatedReview, withRevisedVersion } from './revision';
import { sampleLibrary } from './sampleLibrary';
import { bySeverity, compareVersions } from './compareVersions';

function issue(id: string, quote: string, status: IssueStatus = 'open', sev: Issue['sev'] = 'P1'): Issue {
  return {
    id,
    sev,
    title: id,
    chapter: '第一章',
    source: '结构润色',
    quote,
    clause: `rule-${id}`,
    advice: '改',
    status,
  };
}

function version(v: number, score: number, issues: Issue[], kind: 'service' | 'estimate' = 'service'): PaperVersion {
  return {
    id: `pv${v}`,
    v,
    date: '昨天',
    score,
    mode: v === 1 ? '初检' : '复审',
    dims: makeDims(15, 15, 15, 15, 15, 15, 15),
    issues,
    provenance: kind === 'service' ? { kind, packs: [], notices: [], ruleCounts: [] } : { kind },
  };
}

function paper(...versions: PaperVersion[]): Paper {
  return {
    id: 'p',
    title: '论文',
    disc: '新闻传播学',
    target: '硕士',
    type: '实证研究 · 问卷',
    words: 100,
    chapters: 1,
    refCount: 1,
    updatedAt: '昨天',
    versions,
  };
}

/** A service review of the revised document, as the result mapping builds it. */
function reviewed(score: number, issues: Issue[]): Paper {
  return { ...paper({ ...version(1, score, issues), id: 'p9v1', docx: new Uint8Array([1]) }), id: 'p9' };
}

const doc = { words: 120, chapters: 2, refCount: 3 };

describe('appending the review of a revised document', () => {
  const before = paper(
    version(1, 80, [issue('a', '甲句'), issue('b', '乙句', 'ignored'), issue('c', '丙句', 'fixed')]),
  );

  it('keeps ids and "ignored", resolves what is gone, marks what is new, and takes the service figures', () => {
    const after = withRevisedVersion(
      before,
      reviewed(86.5, [issue('b', '乙句'), issue('c', '丙句'), issue('x', '新句')]).versions[0],
      doc,
    );
    const latest = after.versions[1];
    expect(latest).toMatchObject({
      id: 'pv2',
      v: 2,
      mode: '复审',
      score: 86.5,
      note: '本轮解决 1 条，仍有 2 条，新增 1 条',
    });
    expect(latest.issues.map((i) => [i.id, i.status, i.carried])).toEqual([
      ['b', 'ignored', undefined],
      // Marked fixed, but the revised document still has it.
      ['c', 'open', undefined],
      ['x', 'open', 'new'],
    ]);
    expect(latest.docx).toEqual(new Uint8Array([1]));
    expect(after).toMatchObject({ words: 120, chapters: 2, refCount: 3, updatedAt: '刚刚' });
    expect(after.versions[0]).toBe(before.versions[0]);
  });

  it('never gives a new finding the id of an issue an earlier version had', () => {
    const twice = paper(version(1, 80, [issue('a', '甲句')]), version(2, 82, [issue('b', '乙句')]));
    const after = withRevisedVersion(twice, reviewed(84, [issue('a', '完全不同的另一句话')]).versions[0], doc);
    expect(after.versions[2].issues.map((i) => i.id)).toEqual(['a~2']);
  });

  it('matches against issues a quick re-review dropped as marked fixed', () => {
    const first = version(1, 80, [issue('a', '甲句', 'fixed'), issue('b', '乙句')]);
    const estimated = paper(first, deriveRecheckVersion(paper(first), first));
    expect(carryBase(estimated).map((i) => i.id)).toEqual(['b', 'a']);
    const after = withRevisedVersion(estimated, reviewed(84, [issue('a', '甲句')]).versions[0], doc);
    expect(after.versions[2].issues.map((i) => [i.id, i.carried])).toEqual([['a', undefined]]);
  });

  it('brings a paper deleted during the review back under its id with the review as its first version', () => {
    const papers = appendRevisedVersion([], 'gone', reviewed(84, [issue('x', '新句')]), doc);
    expect(papers.map((p) => [p.id, p.versions.map((v) => v.id)])).toEqual([['gone', ['gonev1']]]);
  });
});

describe('comparing two versions', () => {
  const v1 = version(1, 83, [issue('a', '甲句', 'open', 'P0'), issue('b', '乙句'), issue('c', '丙句', 'fixed', 'P2')]);
  const v2 = {
    ...version(2, 86.3, [issue('b', '乙句改'), { ...issue('x', '新句', 'open', 'P2'), carried: 'new' as const }]),
    dims: makeDims(16, 15, 15, 15, 15, 15, 14.8),
  };

  it('counts resolved, remaining and new issues by id, and the score and dimension changes without float noise', () => {
    const change = compareVersions(v1, v2);
    expect(change.scoreDiff).toBe(3.3);
    expect(change.dims.map((d) => d.diff)).toEqual([1, 0, 0, 0, 0, 0, -0.2]);
    expect(change.resolved.map((i) => i.id)).toEqual(['a', 'c']);
    expect(change.remaining.map((i) => i.quote)).toEqual(['乙句改']);
    expect(change.added.map((i) => i.id)).toEqual(['x']);
    expect(bySeverity(change.resolved).map((g) => g.sev)).toEqual(['P0', 'P2']);
  });

  it('reads a quick re-review as resolving what was marked fixed', () => {
    const estimate = deriveRecheckVersion(paper(v1), v1);
    const change = compareVersions(v1, estimate);
    expect([change.resolved, change.remaining, change.added].map((l) => l.map((i) => i.id))).toEqual([
      ['c'],
      ['a', 'b'],
      [],
    ]);
  });

  it('is unmoved by marks the user makes on the later version', () => {
    const marked = { ...v2, issues: v2.issues.map((i) => ({ ...i, status: 'fixed' as const })) };
    expect(compareVersions(v1, marked).remaining.map((i) => i.id)).toEqual(['b']);
  });
});

describe('the service review of a simulated paper', () => {
  const simulated: Paper = {
    ...sampleLibrary[0],
    id: 'p9',
    title: '我改过的标题',
    sample: undefined,
    updatedAtMs: 5,
    versions: [{ ...sampleLibrary[0].versions[0], id: 'p9v1', provenance: { kind: 'simulation' } }],
  };
  const reviewed: Paper = {
    ...simulated,
    id: 'p10',
    title: '论文.docx',
    versions: [
      {
        ...simulated.versions[0],
        id: 'p10v1',
        score: 91,
        issues: [],
        provenance: { kind: 'service', packs: [], notices: [], ruleCounts: [] },
      },
    ],
  };

  it('replaces the simulated version instead of following it, so no sample issue is compared with the review', () => {
    const [paper] = replaceSimulatedReview([simulated], 'p9', reviewed);
    expect(paper.versions.map((v) => [v.id, v.v, v.score, v.provenance?.kind])).toEqual([['p9v1', 1, 91, 'service']]);
    expect(paper.title).toBe('我改过的标题');
    expect(isSimulated(paper)).toBe(false);
    expect(paper.updatedAtMs).toBeUndefined();
  });

  it('takes the chapters and references of a service that reported the structure, which the simulation never read', () => {
    const structure = {
      chapters: 3,
      sections: 2,
      references: 9,
      figureCaptions: 1,
      tableCaptions: 0,
      referencesHeading: '参考文献',
    };
    const withStructure: Paper = {
      ...reviewed,
      versions: [
        { ...reviewed.versions[0], provenance: { kind: 'service', packs: [], notices: [], ruleCounts: [], structure } },
      ],
    };
    const [paper] = replaceSimulatedReview([{ ...simulated, chapters: 5, refCount: 0 }], 'p9', withStructure);
    expect(paper).toMatchObject({ chapters: 3, refCount: 9 });
    const [without] = replaceSimulatedReview([{ ...simulated, chapters: 5, refCount: 0 }], 'p9', reviewed);
    expect(without).toMatchObject({ chapters: 5, refCount: 0 });
  });

  it('brings a paper deleted meanwhile back holding the review', () => {
    const papers = replaceSimulatedReview([], 'p9', reviewed);
    expect(papers.map((p) => [p.id, p.versions[0].id])).toEqual([['p9', 'p9v1']]);
  });

  it('reads only a paper with a simulated version as simulated', () => {
    expect(isSimulated(simulated)).toBe(true);
    expect(isSimulated(sampleLibrary[0])).toBe(false);
  });
});
