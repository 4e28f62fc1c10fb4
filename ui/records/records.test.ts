import { describe, expect, it } from 'vitest';
import {
  classifyPaper,
  latestVersion,
  makeDims,
  makeIssue,
  openCount,
  openIssues,
  setIssueStatus,
  type Issue,
  type IssueStatus,
  type Paper,
  type PaperVersion,
} from './records';

function issue(id: string, sev: Issue['sev'], status: IssueStatus): Issue {
  return makeIssue(id, sev, `title ${id}`, '全文', '语言润色', 'q', 'c', 'a', undefined, status);
}

function version(paperId: string, v: number, issues: Issue[]): PaperVersion {
  return { id: `${paperId}v${v}`, v, date: '刚刚', score: 70, mode: v === 1 ? '初检' : '复审', dims: [], issues };
}

function paper(id: string, versions: PaperVersion[]): Paper {
  return {
    id,
    title: id,
    disc: '社会学',
    target: 'CSSCI',
    type: '质性研究',
    words: 0,
    chapters: 0,
    refCount: 0,
    updatedAt: '昨天 16:02',
    versions,
  };
}

function library(): Paper[] {
  return [
    paper('a', [
      version('a', 1, [issue('i1', 'P0', 'open'), issue('i2', 'P1', 'open')]),
      version('a', 2, [issue('i1', 'P0', 'open'), issue('i2', 'P1', 'open'), issue('i3', 'P2', 'fixed')]),
    ]),
    paper('b', [version('b', 1, [issue('i1', 'P0', 'open')])]),
    paper('c', []),
  ];
}

describe('derived values', () => {
  it('answers none, an empty list and zero for a paper never reviewed, which is not counted as passed', () => {
    const unreviewed = paper('c', []);
    expect(latestVersion(unreviewed)).toBeUndefined();
    expect(openIssues(latestVersion(unreviewed))).toEqual([]);
    (['P0', 'P1', 'P2'] as const).forEach((sev) => expect(openCount(undefined, sev)).toBe(0));
    expect(classifyPaper(unreviewed)).toBe('未检测');
  });

  it('takes the last version as the latest, not the first', () => {
    const p = library()[0];
    expect(latestVersion(p)).toBe(p.versions[1]);
  });

  it('does not let fixed or ignored issues hold a paper back or count as open', () => {
    const settled = version('d', 1, [issue('i1', 'P0', 'fixed'), issue('i2', 'P2', 'ignored')]);
    const p = paper('d', [settled]);
    expect(classifyPaper(p)).toBe('已达标');
    expect(openIssues(settled)).toEqual([]);
    (['P0', 'P1', 'P2'] as const).forEach((sev) => expect(openCount(settled, sev)).toBe(0));
    expect(settled.issues).toHaveLength(2);
  });

  it('counts open issues per severity and keeps their stored order', () => {
    const v = version('e', 1, [
      issue('x', 'P2', 'open'),
      issue('y', 'P0', 'fixed'),
      issue('z', 'P0', 'open'),
      issue('w', 'P2', 'open'),
    ]);
    expect(openIssues(v).map((i) => i.id)).toEqual(['x', 'z', 'w']);
    expect([openCount(v, 'P0'), openCount(v, 'P1'), openCount(v, 'P2')]).toEqual([1, 0, 2]);
    expect(classifyPaper(paper('e', [v]))).toBe('待改');
  });

  it('pairs dimension values with names in the fixed order', () => {
    expect(makeDims(1, 2, 3, 4, 5, 6, 7)).toEqual([
      { name: '选题价值', value: 1 },
      { name: '文献综述', value: 2 },
      { name: '理论框架', value: 3 },
      { name: '研究方法', value: 4 },
      { name: '数据分析', value: 5 },
      { name: '写作规范', value: 6 },
      { name: '创新贡献', value: 7 },
    ]);
  });

  it('gives an issue made from eight values no rewrite and an open status, and takes the tenth as the status', () => {
    const bare = makeIssue('i', 'P1', 't', 'ch', 's', 'q', 'c', 'a');
    expect(bare).not.toHaveProperty('rewrite');
    expect(bare.status).toBe('open');
    const full = makeIssue('i', 'P1', 't', 'ch', 's', 'q', 'c', 'a', 'r', 'ignored');
    expect(full).toMatchObject({ rewrite: 'r', status: 'ignored' });
  });
});

describe('setIssueStatus', () => {
  it('changes the issue in the latest version only and leaves the earlier version its status', () => {
    const before = library();
    const after = setIssueStatus(before, 'a', 'i1', 'fixed');
    expect(after[0].versions[1].issues[0].status).toBe('fixed');
    expect(after[0].versions[0].issues[0].status).toBe('open');
    expect(after[0].versions[0]).toBe(before[0].versions[0]);
  });

  it('keeps the identity of every unchanged paper, version and issue, and never edits the old list', () => {
    const before = library();
    const after = setIssueStatus(before, 'a', 'i1', 'fixed');
    expect(after).not.toBe(before);
    expect(after[1]).toBe(before[1]);
    expect(after[2]).toBe(before[2]);
    expect(after[0].versions[1].issues[1]).toBe(before[0].versions[1].issues[1]);
    expect(after[0].versions[1].issues[2]).toBe(before[0].versions[1].issues[2]);
    expect(before[0].versions[1].issues[0].status).toBe('open');
  });

  it('keeps the paper position, the other fields and updatedAt', () => {
    const before = library();
    const after = setIssueStatus(before, 'a', 'i2', 'ignored');
    expect(after.map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect({ ...after[0], versions: before[0].versions }).toEqual(before[0]);
    expect(after[0].versions[1].issues.map((i) => i.id)).toEqual(['i1', 'i2', 'i3']);
  });

  it('moves a fixed issue to ignored and accepts open as well', () => {
    const ignored = setIssueStatus(library(), 'a', 'i3', 'ignored');
    expect(ignored[0].versions[1].issues[2].status).toBe('ignored');
    const reopened = setIssueStatus(ignored, 'a', 'i3', 'open');
    expect(reopened[0].versions[1].issues[2].status).toBe('open');
  });

  it.each([
    { name: 'an unknown paper', paperId: 'zz', issueId: 'i1', status: 'fixed' as const },
    { name: 'an issue only in an earlier version or nowhere', paperId: 'a', issueId: 'i9', status: 'fixed' as const },
    { name: 'a paper without versions', paperId: 'c', issueId: 'i1', status: 'fixed' as const },
    { name: 'a status the issue already has', paperId: 'a', issueId: 'i3', status: 'fixed' as const },
  ])('returns the same list for $name', ({ paperId, issueId, status }) => {
    const before = library();
    expect(setIssueStatus(before, paperId, issueId, status)).toBe(before);
  });
});
