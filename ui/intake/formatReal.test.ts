/**
 * The digest of real packages from Word, LibreOffice and WPS (testing/docx-real, see its PROVENANCE.md)
 * against values read by hand from their parts, and against the protocol schema the service reads it with.
 */
import { describe, expect, it } from 'vitest';
import Ajv from 'ajv';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import schema from '../../protocol/review.schema.json';
import { analyzeDocx } from './analyzeDocx';
import type { DocAnalysis, FormatDigest, FormatProps } from '../records/docTypes';

const folder = join(dirname(fileURLToPath(import.meta.url)), 'testing', 'docx-real');

async function analyse(file: string): Promise<DocAnalysis> {
  const bytes = readFileSync(join(folder, file));
  const result = await analyzeDocx({ name: file, size: bytes.byteLength, read: async () => bytes });
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

const ajv = new Ajv({ allErrors: true });
ajv.addSchema(schema, 'review');
const validDigest = ajv.getSchema('review#/definitions/formatDigest')!;

/** The properties of the paragraph whose text begins so. */
function propsWhere(doc: DocAnalysis, begins: string): FormatProps & { style: string; styleName: string } {
  const sent = doc.paragraphs.find((p) => p.text.startsWith(begins));
  if (!sent) throw new Error(`no paragraph begins ${begins}`);
  const entry = doc.format!.paragraphs.find((p) => p.i === sent.i)!;
  return { ...doc.format!.props[entry.p], style: entry.style, styleName: entry.styleName };
}

const files: [string, (doc: DocAnalysis, digest: FormatDigest) => void][] = [
  [
    'word-zh-headings-1-5.docx',
    (doc, d) => {
      // Heading 1 (id "1") sets 22 pt bold; the runs set 微软雅黑 and bold off directly.
      expect(propsWhere(doc, 'Heading1')).toMatchObject({
        style: '1',
        styleName: 'heading 1',
        sizePt: 22,
        bold: false,
        eastAsiaFont: '微软雅黑',
      });
      expect(d.paragraphs.find((p) => p.style === '1')!.outline).toBe(0);
      // Normal ("a"): 12 pt, 1.5 lines, justified; the East Asian font is the theme's, whose ea is empty: 等线 (Hans).
      expect(d.props[d.paragraphs.find((p) => p.style === 'a')!.p]).toMatchObject({
        sizePt: 12,
        line: { rule: 'auto', value: 1.5 },
        align: 'both',
        eastAsiaFont: '等线',
      });
      expect(d.sections).toEqual([
        expect.objectContaining({
          first: 0,
          pageWidthMm: 210,
          pageHeightMm: 297,
          marginsMm: { top: 25.4, bottom: 25.4, left: 31.8, right: 31.8, header: 15, footer: 17.5, gutter: 0 },
          gridLinePitchPt: 16.3,
          pageNumberFormat: 'decimal',
        }),
      ]);
    },
  ],
  [
    'word-caption-fields-seq-ref.docx',
    (_doc, d) => {
      expect(d.fields).toEqual({ toc: 0, seq: 2, ref: 2, pageRef: 0 });
      // Caption sets eastAsiaTheme minorEastAsia; the theme's ea is empty and its Hans font is 宋体.
      const captions = d.paragraphs.filter((p) => p.style === 'Caption');
      expect(captions.length).toBeGreaterThan(0);
      for (const c of captions) expect(d.props[c.p]).toMatchObject({ eastAsiaFont: '宋体', sizePt: 12 });
      // Normal: Times New Roman in both slots, 12 pt, double spacing.
      expect(d.props[d.paragraphs.find((p) => p.style === 'Normal')!.p]).toMatchObject({
        eastAsiaFont: 'Times New Roman',
        asciiFont: 'Times New Roman',
        line: { rule: 'auto', value: 2 },
      });
      expect(d.sections[0]).toMatchObject({ pageNumberFormat: null, gridLinePitchPt: null });
    },
  ],
  [
    'word-toc-un-declaration.docx',
    (_doc, d) => {
      expect(d.fields).toEqual({ toc: 1, seq: 0, ref: 0, pageRef: 11 });
      expect(d.sections[0]).toMatchObject({
        pageWidthMm: 210,
        pageHeightMm: 297,
        marginsMm: { top: 20, bottom: 20, left: 20, right: 20, header: 12.7, footer: 12.7, gutter: 0 },
        pageNumberFormat: 'decimal',
      });
      expect(d.paragraphs.filter((p) => p.style === 'TOC1').every((p) => p.styleName === 'toc 1')).toBe(true);
    },
  ],
  [
    'libreoffice-zh-tender.docx',
    (_doc, d) => {
      // Three sections, the first two ending in paragraphs 147 and 486; each footer holds a PAGE field.
      expect(d.sections.map((s) => s.first)).toEqual([0, 148, 487]);
      expect(d.sections.map((s) => s.marginsMm.left)).toEqual([24.3, 24.3, 24.3]);
      for (const s of d.sections) {
        expect(s).toMatchObject({ pageNumberFormat: 'decimal', gridLinePitchPt: 15.6, header: '' });
        // The footer's text box is written twice (drawing and fallback); its text is read once.
        expect(s.footer).toMatch(/^-\d+-$/);
      }
    },
  ],
  [
    'wps-zh-resume.docx',
    (_doc, d) => {
      expect(d.sections).toEqual([
        expect.objectContaining({
          pageWidthMm: 209.9,
          pageHeightMm: 297,
          marginsMm: { top: 2.8, bottom: 5.3, left: 3.2, right: 3.5, header: 15, footer: 17.5, gutter: 0 },
          gridLinePitchPt: 16.3,
        }),
      ]);
      expect(d.props.some((p) => p.line.rule === 'exact')).toBe(true);
    },
  ],
];

describe('the digest of real packages', () => {
  it.each(files)('%s: the values read by hand, in a digest the schema accepts', async (file, check) => {
    const doc = await analyse(file);
    const digest = doc.format!;
    expect(validDigest(digest), ajv.errorsText(validDigest.errors)).toBe(true);
    expect(digest.paragraphs.map((p) => p.i)).toEqual(doc.paragraphs.map((p) => p.i));
    for (const p of digest.paragraphs) {
      expect(p.p).toBeLessThan(digest.props.length);
      for (const r of p.runs) expect(r.p).toBeLessThan(digest.props.length);
    }
    check(doc, digest);
  });
});
