import { describe, expect, it } from 'vitest';
import { disciplineOptions, paperTypeOptions, reviewTemplates, targetLevelOptions } from './options';
import { classifyPaper, latestVersion, openCount, openIssues, setIssueStatus } from './records';
import { freshIssueSet, sampleLibrary } from './sampleLibrary';

function countStatus(paperId: string, status: string): number {
  const paper = sampleLibrary.find((p) => p.id === paperId)!;
  return latestVersion(paper)?.issues.filter((i) => i.status === status).length ?? 0;
}

describe('sample library', () => {
  it.each([
    { id: 'p1', open: 8, p0: 4, p1: 2, p2: 2, fixed: 1, ignored: 1, state: '待改' },
    { id: 'p2', open: 3, p0: 0, p1: 1, p2: 2, fixed: 3, ignored: 0, state: '待改' },
    { id: 'p3', open: 2, p0: 0, p1: 0, p2: 2, fixed: 1, ignored: 0, state: '待改' },
    { id: 'p4', open: 0, p0: 0, p1: 0, p2: 0, fixed: 0, ignored: 0, state: '未检测' },
  ])(
    'gives $id the expected open, settled and per-severity counts',
    ({ id, open, p0, p1, p2, fixed, ignored, state }) => {
      const paper = sampleLibrary.find((p) => p.id === id)!;
      const latest = latestVersion(paper);
      expect(openIssues(latest)).toHaveLength(open);
      expect([openCount(latest, 'P0'), openCount(latest, 'P1'), openCount(latest, 'P2')]).toEqual([p0, p1, p2]);
      expect([countStatus(id, 'fixed'), countStatus(id, 'ignored')]).toEqual([fixed, ignored]);
      expect(classifyPaper(paper)).toBe(state);
    },
  );

  it('adds up to three papers to fix, 13 open issues and 4 P0, with p1 the only one re-reviewed', () => {
    expect(sampleLibrary.map((p) => p.id)).toEqual(['p1', 'p2', 'p3', 'p4']);
    const states = sampleLibrary.map(classifyPaper);
    expect(states.filter((s) => s === '待改')).toHaveLength(3);
    expect(states.filter((s) => s === '已达标')).toHaveLength(0);
    expect(states.filter((s) => s === '未检测')).toHaveLength(1);
    expect(sampleLibrary.reduce((n, p) => n + openIssues(latestVersion(p)).length, 0)).toBe(13);
    expect(sampleLibrary.reduce((n, p) => n + openCount(latestVersion(p), 'P0'), 0)).toBe(4);
    expect(sampleLibrary.filter((p) => p.versions.length > 1).map((p) => p.versions.map((v) => v.score))).toEqual([
      [68, 72],
    ]);
  });

  it('numbers every version by its position and the paper id', () => {
    for (const paper of sampleLibrary) {
      paper.versions.forEach((version, i) => {
        expect(version.v).toBe(i + 1);
        expect(version.id).toBe(`${paper.id}v${i + 1}`);
      });
    }
  });

  it('gives each version its own issue records, so p1v1 keeps p1-5 open', () => {
    const [v1, v2] = sampleLibrary[0].versions;
    v1.issues.forEach((issue, i) => expect(issue).not.toBe(v2.issues[i]));
    expect(v1.issues.every((i) => i.status === 'open')).toBe(true);
    expect(v2.issues.find((i) => i.id === 'p1-5')?.status).toBe('fixed');
  });

  it('draws every sample paper and template setting from the option lists', () => {
    for (const item of [...sampleLibrary, ...reviewTemplates]) {
      expect(disciplineOptions).toContain(item.disc);
      expect(targetLevelOptions).toContain(item.target);
      expect(paperTypeOptions).toContain(item.type);
    }
  });

  it('cannot be changed in place and survives a status change made by the frame', () => {
    const p1v2 = sampleLibrary[0].versions[1];
    expect(() => {
      (p1v2.issues[0] as { status: string }).status = 'fixed';
    }).toThrow(TypeError);
    const next = setIssueStatus(sampleLibrary, 'p1', 'p1-1', 'fixed');
    expect(next[0].versions[1].issues[0].status).toBe('fixed');
    expect(p1v2.issues[0].status).toBe('open');
  });
});

describe('freshIssueSet', () => {
  it('hands out new open records p1-1 to p1-10 with the sample texts on every call', () => {
    const first = freshIssueSet();
    const second = freshIssueSet();
    expect(first.map((i) => i.id)).toEqual(Array.from({ length: 10 }, (_, i) => `p1-${i + 1}`));
    expect(first.every((i) => i.status === 'open')).toBe(true);
    first.forEach((issue, i) => expect(issue).not.toBe(second[i]));
    const p1v2 = sampleLibrary[0].versions[1];
    expect(first.map((i) => ({ ...i, status: 'x' }))).toEqual(p1v2.issues.map((i) => ({ ...i, status: 'x' })));
  });
});
