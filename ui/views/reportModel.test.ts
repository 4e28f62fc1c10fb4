import { describe, expect, it } from 'vitest';
import { makeDims, makeIssue, type Issue, type Paper, type PaperVersion } from '../records';
import {
  groupedTitle,
  checkReport,
  fileFacts,
  gravestIssues,
  issueWhere,
  polishReport,
  reportFileName,
  reviewSummary,
} from './reportModel';

const now = new Date(2026, 11, 16, 9, 30);

function version(issues: Issue[], extra: Partial<PaperVersion> = {}): PaperVersion {
  return {
    id: 'p9v1',
    v: 1,
    date: '今天 14:20',
    score: 72,
    mode: '初检',
    dims: makeDims(18, 12, 14, 13, 16, 15, 11),
    issues,
    ...extra,
  };
}

function paper(v: PaperVersion): Paper {
  return {
    id: 'p9',
    title: '短视频平台算法推荐对新闻消费行为的影响研究',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '质性研究',
    words: 32480,
    chapters: 6,
    refCount: 48,
    updatedAt: '今天 14:20',
    versions: [v],
  };
}

const issues = [
  makeIssue('a', 'P2', '标点不统一', '第 1 章', '语言润色', '引文“甲”', '标点规范', '统一为全角'),
  makeIssue('b', 'P0', '因果断言过度', '第 3 章 3.1', '方法规范', '证明了', '推论-07', '改为相关', '与……相关'),
  makeIssue('c', 'P1', '文献著录缺项', '参考文献', '文献核验', '[3] 张三', 'GB/T 7714', '补出版者'),
  makeIssue(
    'd',
    'P0',
    '单句长达 180 字，读者难以一次读完',
    '第 2 章',
    '结构润色',
    '长句',
    '句长',
    '拆成两句',
    '短句。',
  ),
  makeIssue('e', 'P1', '已改的问题', '第 4 章', '方法规范', 'x', 'y', 'z', undefined, 'fixed'),
  makeIssue('f', 'P2', '忽略的问题', '第 5 章', '语言润色', 'x', 'y', 'z', undefined, 'ignored'),
];

describe('check report', () => {
  it('groups only open issues by severity and puts settled ones in the appendix, so a fixed issue is never reported as open', () => {
    const r = checkReport(paper(version(issues)), version(issues), now);
    expect(r.groups.map((g) => [g.sev, g.issues.map((i) => i.id)])).toEqual([
      ['P0', ['b', 'd']],
      ['P1', ['c']],
      ['P2', ['a']],
    ]);
    expect(r.fixed.map((i) => i.id)).toEqual(['e']);
    expect(r.ignored.map((i) => i.id)).toEqual(['f']);
    expect(r.referenceIssues.map((i) => i.id)).toEqual(['c']);
    expect(r.references[0]).toBe('参考文献共 48 条。');
    expect(r.head.madeOn).toBe('2026-12-16');
    expect(r.head.versionLine).toBe('第 1 版 · 初检 · 评审于 今天 14:20');
  });

  it.each([
    [{ kind: 'simulation' } as const, '模拟结果', /示例问题/],
    [{ kind: 'estimate' } as const, '复审估算', /未重新检测/],
    [{ kind: 'sample' } as const, '示例数据', /示例/],
    [
      { kind: 'service', packs: [{ id: 'review-xw', version: '2.5.0' }], notices: [], ruleCounts: [] } as const,
      '评审服务结果',
      /review-xw 2\.5\.0/,
    ],
  ])(
    'names where the findings came from (%o), so a sample is never passed off as a finding',
    (provenance, label, line) => {
      const v = version(issues, { provenance });
      const r = checkReport(paper(v), v, now);
      expect(r.head.provenance.label).toBe(label);
      expect(r.head.provenance.lines.join('\n')).toMatch(line);
    },
  );
});

describe('polish report', () => {
  it('lists polish findings by chapter with long sentences and worked examples apart', () => {
    const v = version(issues);
    const r = polishReport(paper(v), v, now);
    expect(r.chapters.map((c) => [c.chapter, c.issues.map((i) => i.id)])).toEqual([
      ['第 1 章', ['a']],
      ['第 2 章', ['d']],
    ]);
    expect(r.longSentences.map((i) => i.id)).toEqual(['d']);
    expect(r.examples.map((i) => i.id)).toEqual(['d']);
  });
});

describe('share summary', () => {
  it('holds title, score, verdict, open counts and the three gravest issues, and never a link', () => {
    const v = version(issues);
    const text = reviewSummary(paper(v), v);
    expect(text).toContain('短视频平台算法推荐对新闻消费行为的影响研究');
    expect(text).toContain('规范性评分 72 / 100 · 接近门槛 · 差最后一步');
    expect(text).toContain('P0 2 条 · P1 1 条 · P2 1 条');
    expect(text).toContain('1. [P0] 因果断言过度');
    expect(text).toContain('2. [P0] 单句长达');
    expect(text).toContain('3. [P1] 文献著录缺项');
    expect(text).not.toMatch(/https?:|链接/);
  });

  it('takes the gravest open issues by severity, keeping stored order within one', () => {
    expect(gravestIssues(version(issues)).map((i) => i.id)).toEqual(['b', 'd', 'c']);
  });
});

describe('names and facts', () => {
  it.each([
    ['a/b:c*d?', 'inkwren_检测报告_a_b_c_d_.pdf'],
    ['', 'inkwren_检测报告.pdf'],
    ['短视频平台算法推荐对新闻消费行为的影响研究', 'inkwren_检测报告_短视频平台算法推荐对新闻消费行为的影响研究.pdf'],
    ['perf-thesis-150k-平台劳动', 'inkwren_检测报告_perf-thesis-150k-平台劳动.pdf'],
    ['题'.repeat(80), `inkwren_检测报告_${'题'.repeat(50)}.pdf`],
    ['𠀀'.repeat(60), `inkwren_检测报告_${'𠀀'.repeat(50)}.pdf`],
  ])('keeps the whole title, made safe for the download folder, in the name made from %j', (title, name) => {
    expect(reportFileName('check', title)).toBe(name);
  });

  it('adds the paragraph only when the chapter does not already name one', () => {
    const base = makeIssue('x', 'P1', 't', '第 3 章', 's', 'q', 'c', 'a');
    expect(issueWhere({ ...base, paragraph: 11 })).toBe('第 3 章 · 第 11 段');
    expect(issueWhere({ ...base, chapter: '第 11 段', paragraph: 11 })).toBe('第 11 段');
  });

  it.each([
    [3, 800, 'PDF · 3 页 · 1 KB'],
    [12, 1_887_437, 'PDF · 12 页 · 1.8 MB'],
  ])('states %d pages of %d bytes as the file has them', (pages, bytes, text) => {
    expect(fileFacts(pages, bytes)).toBe(text);
  });
});

describe('format findings in the reports', () => {
  it('carry their group and the number of places they stand for, so they read apart from the text findings', () => {
    const plain = makeIssue(
      'f',
      'P2',
      '正文应为小四号宋体；此处为五号',
      '第一章',
      '结构润色',
      '本研究',
      '依据',
      '改样式',
    );
    expect(groupedTitle(plain)).toBe('正文应为小四号宋体；此处为五号');
    expect(groupedTitle({ ...plain, group: '格式', count: 12 })).toBe(
      '【格式】正文应为小四号宋体；此处为五号（共 12 处）',
    );
    expect(groupedTitle({ ...plain, group: '格式', count: 1 })).toBe('【格式】正文应为小四号宋体；此处为五号');
  });
});
