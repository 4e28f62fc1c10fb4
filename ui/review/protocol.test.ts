/**
 * The app's side of the review protocol, checked against the one schema both sides test with: every
 * submission the app can build conforms, and the result mapping accepts exactly the results the schema
 * accepts, so a result the schema refuses can never become a half-read paper.
 */
import { describe, expect, it } from 'vitest';
import { disciplineOptions, targetLevelOptions } from '../records';
import { mapReviewResult, unreadableResultMessage } from './mapResult';
import { buildSubmission } from './submission';
import { sampleConfig } from './testing/testSupport';
import type { FormatDigest } from '../records/docTypes';
import { protocolErrors, type ProtocolPart } from './testing/protocolSchema';

const validator = (part: ProtocolPart) => (value: unknown) => {
  const errors = protocolErrors(part, value);
  return { ok: errors === 'No errors', errors };
};
const submission = validator('submission');
const result = validator('result');

describe('what the app submits', () => {
  it.each(disciplineOptions.flatMap((disc) => targetLevelOptions.map((target) => [disc, target])))(
    'conforms for %s × %s, so the service knows the discipline and the baseline it is sent',
    (disc, target) => {
      expect(submission(buildSubmission(sampleConfig({ disc, target })))).toEqual({ ok: true, errors: 'No errors' });
    },
  );

  it.each([
    ['a discipline the service has no terms for', { disc: '物理学' }, 'disciplineName'],
    ['a language the service does not review in', { language: 'fr' as never }, 'language'],
  ])('is refused by the schema for %s', (_, overrides, field) => {
    const checked = submission(buildSubmission(sampleConfig(overrides)));
    expect(checked.ok).toBe(false);
    expect(checked.errors).toContain(field);
  });
});

const digest = (): FormatDigest => ({
  v: 1,
  props: [
    {
      eastAsiaFont: '宋体',
      asciiFont: 'Times New Roman',
      sizePt: 12,
      bold: false,
      italic: false,
      align: 'both',
      firstLineChars: 2,
      firstLinePt: null,
      leftIndentPt: 0,
      line: { rule: 'auto', value: 1.5 },
      beforePt: 0,
      afterPt: 0,
      beforeLines: null,
      afterLines: null,
    },
  ],
  sections: [
    {
      first: 0,
      pageWidthMm: 210,
      pageHeightMm: 297,
      marginsMm: { top: 25.4, bottom: 25.4, left: 31.8, right: 31.8, header: 15, footer: 17.5, gutter: 0 },
      header: 'XX大学硕士学位论文',
      footer: '',
      headerFirst: '',
      pageNumberFormat: 'upperRoman',
      pageNumberStart: 1,
      titlePage: true,
      evenAndOddHeaders: false,
      gridLinePitchPt: 15.6,
    },
  ],
  paragraphs: [
    { i: 0, style: 'a', styleName: 'Normal', outline: null, numbered: false, p: 0, runs: [{ text: 'Calibri', p: 0 }] },
  ],
  fields: { toc: 1, seq: 2, ref: 0, pageRef: 9 },
});

describe('the format digest in a submission', () => {
  const withDigest = (format: unknown) => {
    const cfg = sampleConfig();
    return buildSubmission({ ...cfg, doc: { ...cfg.doc, format: format as FormatDigest } });
  };

  it('goes after stats and conforms, so the service can check the format', () => {
    const body = withDigest(digest());
    expect(Object.keys(body).slice(-2)).toEqual(['stats', 'format']);
    expect(submission(body)).toEqual({ ok: true, errors: 'No errors' });
  });

  it('is left out when the analysis has none, which the schema allows', () => {
    const body = buildSubmission(sampleConfig());
    expect(body).not.toHaveProperty('format');
    expect(submission(body).ok).toBe(true);
  });

  it.each<[string, (d: FormatDigest) => unknown, string]>([
    ['an unknown property', (d) => ({ ...d, extra: 1 }), 'additional'],
    [
      'a paragraph without its style',
      (d) => ({ ...d, paragraphs: [{ ...d.paragraphs[0], style: undefined }] }),
      'style',
    ],
    ['an alignment Word does not have', (d) => ({ ...d, props: [{ ...d.props[0], align: 'justify' }] }), 'align'],
    [
      'a run text over 40 units',
      (d) => ({ ...d, paragraphs: [{ ...d.paragraphs[0], runs: [{ text: 'x'.repeat(41), p: 0 }] }] }),
      'runs',
    ],
  ])('is refused by the schema with %s', (_, change, field) => {
    const checked = submission(withDigest(JSON.parse(JSON.stringify(change(digest())))));
    expect(checked.ok).toBe(false);
    expect(checked.errors).toContain(field);
  });
});

const issue = (fields: Record<string, unknown> = {}) => ({
  id: 'f1',
  severity: 'P0',
  title: '结论过度推断',
  location: { chapter: '第五章', paragraph: 3, quote: '必然导致' },
  evidence: { clause: '推论-07' },
  suggestion: { advice: '改为相关表述', rewrite: '呈正相关' },
  report: 'assess',
  ...fields,
});
const resultWith = (fields: Record<string, unknown> = {}) => ({
  score: 83.5,
  issues: [issue()],
  dimensions: [{ name: '选题价值', score: 16.5 }],
  bandLabel: '良好',
  meta: { skillName: '期刊评审', notices: [] },
  dropped: [],
  ...fields,
});

describe('what the result mapping accepts is what the schema accepts', () => {
  it.each<[string, unknown, boolean]>([
    ['a whole result', resultWith(), true],
    [
      'a null chapter and a null rewrite',
      resultWith({
        issues: [
          issue({ location: { chapter: null, paragraph: 1, quote: 'q' }, suggestion: { advice: 'a', rewrite: null } }),
        ],
      }),
      true,
    ],
    [
      'no report, no band label and no skill name',
      resultWith({ issues: [issue({ report: undefined })], bandLabel: undefined, meta: {} }),
      true,
    ],
    ['an unknown severity', resultWith({ issues: [issue({ severity: 'P3' })] }), false],
    ['no score', resultWith({ score: undefined }), false],
    ['a score as text', resultWith({ score: '83' }), false],
    ['a score above 100', resultWith({ score: 120 }), false],
    ['a dimension score above 20', resultWith({ dimensions: [{ name: '选题价值', score: 25 }] }), false],
    ['a dimension without a name', resultWith({ dimensions: [{ score: 12 }] }), false],
    ['an issue title that is a number', resultWith({ issues: [issue({ title: 7 })] }), false],
    [
      'an issue without its quote',
      resultWith({ issues: [issue({ location: { chapter: '一', paragraph: 1 } })] }),
      false,
    ],
    [
      'a paragraph position as text',
      resultWith({ issues: [issue({ location: { chapter: '一', paragraph: '3', quote: 'q' } })] }),
      false,
    ],
    [
      'a rewrite that is an object',
      resultWith({ issues: [issue({ suggestion: { advice: 'a', rewrite: {} } })] }),
      false,
    ],
    ['no meta', resultWith({ meta: undefined }), false],
    ['a skill name that is a number', resultWith({ meta: { skillName: 3 } }), false],
    ['no dropped list', resultWith({ dropped: undefined }), false],
  ])('%s', (_, raw, valid) => {
    expect(result(raw).ok).toBe(valid);
    const mapped = mapReviewResult(raw, sampleConfig(), 1729231380000);
    expect(mapped.ok ? 'paper' : mapped.message).toBe(valid ? 'paper' : unreadableResultMessage);
  });
});
