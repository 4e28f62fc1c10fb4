import { describe, expect, it } from 'vitest';
import { makeIssue, type Issue, type PaperVersion } from '../records';
import {
  byDimension,
  hasDimensions,
  issueWhere,
  neighbourIssue,
  paragraphContext,
  unlistedFindings,
} from './serviceFindings';

function issue(id: string, extra: Partial<Issue> = {}): Issue {
  return { ...makeIssue(id, 'P1', '标题', '第一章 绪论', '结构润色', '推荐算法', '条款', '改法'), ...extra };
}

function version(issues: Issue[], extra: Partial<PaperVersion> = {}): PaperVersion {
  return { id: 'pv1', v: 1, date: '刚刚', score: 80, mode: '初检', dims: [], issues, ...extra };
}

describe('service findings on the detail page', () => {
  it('filters by dimension only on versions whose issues carry one', () => {
    const withDims = [issue('a', { dimension: '理论框架' }), issue('b', { dimension: '写作规范' })];
    expect(hasDimensions(version(withDims))).toBe(true);
    expect(hasDimensions(version([issue('c')]))).toBe(false);
    expect(byDimension(withDims, '理论框架').map((i) => i.id)).toEqual(['a']);
    expect(byDimension(withDims, undefined)).toBe(withDims);
  });

  it.each([
    ['a known paragraph beside the chapter', issue('a', { paragraph: 12 }), '第一章 绪论 · 第 12 段 · 结构润色'],
    ['no paragraph', issue('a'), '第一章 绪论 · 结构润色'],
    [
      'a chapter that already names the paragraph',
      issue('a', { chapter: '第 12 段', paragraph: 12 }),
      '第 12 段 · 结构润色',
    ],
  ])('places an issue with %s', (_case, given, where) => {
    expect(issueWhere(given)).toBe(where);
  });

  it('shows the whole paragraph with the quote marked, and the bare paragraph when the quote is not in it', () => {
    const paragraphs = [{ i: 4, chapter: '第一章 绪论', text: '本文认为推荐算法改变了新闻消费。' }];
    const v = version([], { paragraphs });
    expect(paragraphContext(v, issue('a', { paragraph: 4 }))).toEqual({
      before: '本文认为',
      quote: '推荐算法',
      after: '改变了新闻消费。',
    });
    expect(paragraphContext(v, issue('a', { paragraph: 4, quote: '不在段内' }))).toEqual({
      before: '本文认为推荐算法改变了新闻消费。',
      quote: '',
      after: '',
    });
    expect(paragraphContext(v, issue('a', { paragraph: 5 }))).toBeUndefined();
    expect(paragraphContext(version([]), issue('a', { paragraph: 4 }))).toBeUndefined();
  });

  it('counts only the rules that found more than the result lists, most unlisted first', () => {
    const v = version([], {
      provenance: {
        kind: 'service',
        packs: [],
        notices: [],
        ruleCounts: [
          { rule: '标点', found: 40, listed: 30 },
          { rule: '术语', found: 2, listed: 2 },
          { rule: '长句', found: 1905, listed: 30 },
        ],
      },
    });
    expect(unlistedFindings(v)).toEqual([
      { rule: '长句', found: 1905, unlisted: 1875 },
      { rule: '标点', found: 40, unlisted: 10 },
    ]);
    expect(unlistedFindings(version([], { provenance: { kind: 'simulation' } }))).toEqual([]);
  });

  it('walks the list the drawer was opened from and stops at both ends', () => {
    expect(neighbourIssue(['a', 'b', 'c'], 'b', 1)).toBe('c');
    expect(neighbourIssue(['a', 'b', 'c'], 'a', -1)).toBeUndefined();
    expect(neighbourIssue(['a', 'b', 'c'], 'c', 1)).toBeUndefined();
  });
});
