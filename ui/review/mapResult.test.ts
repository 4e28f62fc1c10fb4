import { describe, expect, it } from 'vitest';
import { mapReviewResult, sourceByReport } from './mapResult';
import { sampleConfig, smallAnalysis } from './testing/testSupport';

function issue(overrides: Record<string, unknown> = {}) {
  return {
    id: 'f1',
    severity: 'P0',
    title: '结论过度推断',
    location: { chapter: '第五章', paragraph: 3, quote: '必然导致' },
    evidence: { clause: '推论-07' },
    suggestion: { advice: '改为相关表述', rewrite: '呈正相关' },
    report: 'assess',
    ...overrides,
  };
}

function result(overrides: Record<string, unknown> = {}) {
  return {
    score: 78,
    issues: [issue()],
    dimensions: [{ name: '选题价值', score: 16 }],
    bandLabel: '良好',
    meta: { skillName: '期刊评审' },
    dropped: [],
    ...overrides,
  };
}

const now = 1729231380000;

function mapped(raw: unknown) {
  const outcome = mapReviewResult(raw, sampleConfig(), now);
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.value;
}

describe('mapping a service result', () => {
  it('builds the paper and its first version with fields in their order', () => {
    const paper = mapped(result());
    expect(Object.keys(paper)).toEqual([
      'id',
      'title',
      'disc',
      'target',
      'type',
      'words',
      'chapters',
      'refCount',
      'updatedAt',
      'versions',
    ]);
    // A result without the service's structure: the file's headings stand, and no reference count is guessed.
    expect(paper).toMatchObject({ id: `p${now}`, title: '短视频与“新闻”消费', words: 321, chapters: 1, refCount: 4 });
    const [version] = paper.versions;
    expect(Object.keys(version)).toEqual([
      'id',
      'v',
      'date',
      'score',
      'dims',
      'issues',
      'mode',
      'note',
      'provenance',
      'paragraphs',
    ]);
    expect(version).toMatchObject({ id: `p${now}v1`, v: 1, date: '刚刚', score: 78, mode: '初检' });
    expect(version.issues[0]).toEqual({
      id: 'f1',
      sev: 'P0',
      title: '结论过度推断',
      chapter: '第五章',
      source: '方法规范',
      quote: '必然导致',
      clause: '推论-07',
      advice: '改为相关表述',
      rewrite: '呈正相关',
      status: 'open',
      paragraph: 3,
    });
    expect(version.note).toBe('良好 · 期刊评审 · 1 条问题');
  });

  it('keeps what the service said about the review: dimension, paragraph, packs, band, notices, rule counts', () => {
    const [version] = mapped(
      result({
        issues: [issue({ dimension: '研究方法' })],
        meta: {
          skillName: '期刊评审',
          pack: { id: 'review-xw', version: '2.5.0' },
          baseline: { id: 't6-cssci', version: '1.0.0' },
          notices: ['参考文献按 GB/T 7714-2015 核对', 7],
          rules: [
            { id: 'sentence-length', name: '长句', found: 1905, listed: 30 },
            { id: 'term-variant', found: 0, listed: 0 },
            { id: 'broken', found: 'many', listed: 1 },
          ],
        },
      }),
    ).versions;
    expect(version.issues[0]).toMatchObject({ dimension: '研究方法', paragraph: 3 });
    expect(version.provenance).toEqual({
      kind: 'service',
      packs: [
        { id: 'review-xw', version: '2.5.0' },
        { id: 't6-cssci', version: '1.0.0' },
      ],
      bandLabel: '良好',
      notices: ['参考文献按 GB/T 7714-2015 核对'],
      ruleCounts: [
        { rule: '长句', found: 1905, listed: 30 },
        { rule: 'term-variant', found: 0, listed: 0 },
      ],
    });
    // Only the paragraph an issue points at is kept with the version.
    expect(version.paragraphs).toEqual([
      { i: 3, chapter: '第一章 绪论', text: 'Short video 与新闻消费 "quoted" \\ 完' },
    ]);
  });

  it('keeps the group and count of a format finding, so the issues tab can list it under 格式', () => {
    const [version] = mapped(
      result({ issues: [issue({ group: '格式', count: 12 }), issue({ id: 'b', group: 7, count: 'all' })] }),
    ).versions;
    expect(version.issues[0]).toMatchObject({ group: '格式', count: 12 });
    expect(version.issues[1]).not.toHaveProperty('group');
    expect(version.issues[1]).not.toHaveProperty('count');
  });

  it('keeps the note the user typed, and none when it is blank', () => {
    const withNote = mapReviewResult(result(), sampleConfig({ note: '  导师要求周五前改完 ' }), now);
    const blank = mapReviewResult(result(), sampleConfig({ note: '   ' }), now);
    expect(withNote.ok && withNote.value.versions[0].userNote).toBe('导师要求周五前改完');
    expect(blank.ok && 'userNote' in blank.value.versions[0]).toBe(false);
  });

  it.each([
    ['a severity outside P0–P2', result({ issues: [issue({ severity: 'P3' })] })],
    ['a lower-case severity', result({ issues: [issue({ severity: 'p0' })] })],
    ['a dimension score that is not a number', result({ dimensions: [{ name: '选题价值', score: 'NaN' }] })],
    ['a dimension without a score', result({ dimensions: [{ name: '选题价值' }] })],
  ])('refuses a result with %s', (_case, raw) => {
    expect(mapReviewResult(raw, sampleConfig(), now)).toEqual({ ok: false, message: '评审结果不完整' });
  });

  it.each([
    [
      'a null chapter names the paragraph',
      { location: { chapter: null, paragraph: 12, quote: 'q' } },
      { chapter: '第 12 段' },
    ],
    ['an absent chapter names the paragraph', { location: { paragraph: 7, quote: 'q' } }, { chapter: '第 7 段' }],
    ['an empty chapter stays empty', { location: { chapter: '', paragraph: 7, quote: 'q' } }, { chapter: '' }],
    ['report polish', { report: 'polish' }, { source: '结构润色' }],
    ['report refcheck', { report: 'refcheck' }, { source: '文献核验' }],
    ['an unknown report', { report: 'style' }, { source: '水平评估' }],
    ['no report', { report: undefined }, { source: '水平评估' }],
  ])('%s', (_case, overrides, expected) => {
    expect(mapped(result({ issues: [issue(overrides)] })).versions[0].issues[0]).toMatchObject(expected);
  });

  it.each([null, undefined])('leaves out a %s rewrite', (rewrite) => {
    const mappedIssue = mapped(result({ issues: [issue({ suggestion: { advice: 'a', rewrite } })] })).versions[0]
      .issues[0];
    expect('rewrite' in mappedIssue).toBe(false);
  });

  it('does not read "constructor" or other inherited names as a report', () => {
    expect(sourceByReport('constructor')).toBe('水平评估');
  });

  it.each([
    [[], '良好 · 期刊评审 · 1 条问题'],
    [[{}, {}, {}], '良好 · 期刊评审 · 1 条问题 · 丢弃 3 条无证据条目'],
  ])('notes dropped findings only when there are some', (dropped, note) => {
    expect(mapped(result({ dropped })).versions[0].note).toBe(note);
  });

  it('names the skill "评审 Skill" when the service gives none', () => {
    expect(mapped(result({ meta: { skillName: null } })).versions[0].note).toBe('良好 · 评审 Skill · 1 条问题');
    expect(mapped(result({ meta: {} })).versions[0].note).toBe('良好 · 评审 Skill · 1 条问题');
  });

  it('keeps exactly the dimensions the service returned, in its order', () => {
    const names = ['甲', '乙', '丙', '丁', '戊'];
    const dims = mapped(result({ dimensions: names.map((name, i) => ({ name, score: 10 + i })) })).versions[0].dims;
    expect(dims).toEqual(names.map((name, i) => ({ name, value: 10 + i })));
  });

  it('counts zero words, chapters and references without an analysis', () => {
    const outcome = mapReviewResult(result(), { ...sampleConfig(), doc: undefined as never }, now);
    expect(outcome).toMatchObject({ ok: true, value: { words: 0, chapters: 0, refCount: 0 } });
    expect(mapReviewResult(result(), sampleConfig({ doc: smallAnalysis({ words: 9 }) }), now)).toMatchObject({
      value: { words: 9 },
    });
  });

  it.each([
    ['no issues list', result({ issues: undefined })],
    ['no dimensions list', result({ dimensions: undefined })],
    ['no meta', result({ meta: null })],
    ['no dropped list', result({ dropped: undefined })],
    ['an issue without evidence', result({ issues: [issue({ evidence: undefined })] })],
    ['an issue without a suggestion', result({ issues: [issue({ suggestion: null })] })],
    ['no score', result({ score: undefined })],
    ['no score while a dimension was assessed', result({ score: null })],
    [
      'an unassessed dimension with a score',
      result({ dimensions: [{ name: '选题价值', score: 'x', assessed: false }] }),
    ],
    ['a broken finding among the unlisted ones', result({ moreIssues: [issue({ evidence: undefined })] })],
    ['not an object', 'done'],
  ])('refuses a result with %s', (_case, raw) => {
    expect(mapReviewResult(raw, sampleConfig(), now)).toEqual({ ok: false, message: '评审结果不完整' });
  });

  it('keeps a dimension nothing could assess as unassessed, with its checks, rather than as full marks', () => {
    const checks = [{ rule: 'reference-uncited', name: '未引用的文献', findings: 0, assessed: false }];
    const dims = mapped(
      result({
        dimensions: [
          { name: '选题价值', score: 16, assessed: true, checks: [] },
          { name: '文献综述', score: null, assessed: false, note: '文中没有参考文献表', checks },
        ],
      }),
    ).versions[0].dims;
    expect(dims[1]).toEqual({
      name: '文献综述',
      value: 0,
      assessed: false,
      note: '文中没有参考文献表',
      checks: [{ rule: '未引用的文献', findings: 0, assessed: false }],
    });
  });

  it('takes a paper nothing could be checked in as unscored, not as a broken result', () => {
    const version = mapped(
      result({
        score: null,
        bandLabel: null,
        dimensions: [{ name: '选题价值', score: null, assessed: false, note: '文中没有中文摘要' }],
        meta: { skillName: '期刊评审', scope: '只查规范' },
      }),
    ).versions[0];
    expect(version.provenance).toMatchObject({ kind: 'service', unscored: true, scope: '只查规范' });
    expect(version.note).toBe('未评分 · 期刊评审 · 1 条问题');
  });

  it('keeps every finding: the unlisted ones follow the listed ones, marked, and reminders stay marked', () => {
    const issues = mapped(
      result({
        issues: [issue({ id: 'a-1', reminder: true })],
        moreIssues: [issue({ id: 'a-2' }), issue({ id: 'a-3' })],
      }),
    ).versions[0].issues;
    expect(issues.map((i) => [i.id, i.unlisted ?? false, i.reminder ?? false])).toEqual([
      ['a-1', false, true],
      ['a-2', true, false],
      ['a-3', true, false],
    ]);
  });
});

const summary = { chapters: 5, sections: 12, references: 36, figureCaptions: 4, tableCaptions: 3 };
const structure = (overrides: Record<string, unknown> = {}) => ({
  source: 'text',
  counts: { chapter: 6 },
  referencesHeading: { paragraph: 80, text: 'References' },
  summary,
  ...overrides,
});

describe('the structure a service result reports', () => {
  it.each([
    [
      'the counts and the heading',
      structure(),
      { chapters: 5, refCount: 36 },
      { ...summary, referencesHeading: 'References' },
    ],
    [
      'no reference list found',
      structure({ referencesHeading: null, summary: { ...summary, references: 0 } }),
      { chapters: 5, refCount: 0 },
      { ...summary, references: 0, referencesHeading: null },
    ],
    [
      'an older service without counts',
      { source: 'text', counts: {}, referencesHeading: null },
      { chapters: 1, refCount: 4 },
      undefined,
    ],
    [
      'a count that is not a whole number',
      structure({ summary: { ...summary, chapters: -1 } }),
      { chapters: 1, refCount: 4 },
      undefined,
    ],
    [
      'a count given as text',
      structure({ summary: { ...summary, references: '36' } }),
      { chapters: 1, refCount: 4 },
      undefined,
    ],
  ])('%s: the paper shows what the service decided, else what the analysis read', (_, raw, shown, kept) => {
    const paper = mapped(result({ meta: { skillName: '期刊评审', structure: raw } }));
    expect(paper).toMatchObject(shown);
    const provenance = paper.versions[0].provenance;
    expect(provenance?.kind === 'service' ? provenance.structure : 'not a service result').toEqual(kept);
  });
});
