import { describe, expect, it } from 'vitest';
import { packAnalysis, unpackAnalysis } from './analysisWire';
import type { DocAnalysis, DocParagraph, FormatDigest } from '../records/docTypes';
import type { AnalysisResult } from './analyzeDocx';

const sampleDigest: FormatDigest = {
  v: 1,
  props: [
    {
      eastAsiaFont: '宋体',
      asciiFont: null,
      sizePt: 10.5,
      bold: false,
      italic: false,
      align: 'both',
      firstLineChars: 2,
      firstLinePt: null,
      leftIndentPt: 0,
      line: { rule: 'exact', value: 20 },
      beforePt: 0,
      afterPt: 0,
      beforeLines: 0.5,
      afterLines: null,
    },
  ],
  sections: [],
  paragraphs: [{ i: 0, style: '', styleName: '', outline: null, numbered: false, p: 0, runs: [{ text: 'x', p: 0 }] }],
  fields: { toc: 0, seq: 1, ref: 0, pageRef: 0 },
};

function analysis(paragraphs: DocParagraph[]): AnalysisResult {
  const value: DocAnalysis = {
    fileName: 'a.docx',
    sizeMB: 0.1,
    sizeKB: 100,
    chapterCount: 1,
    sectionCount: 0,
    title: '题目',
    paragraphCount: paragraphs.length,
    words: 10,
    cjk: 8,
    chapters: [{ title: '第一章 绪论', level: 1, words: 8 }],
    paragraphs,
    refCount: 0,
    tableCount: 0,
    figureCount: 0,
    warnings: [],
    parsedMs: 3,
  };
  return { ok: true, value };
}

describe('an analysis sent from the worker to the page', () => {
  it.each<[string, AnalysisResult]>([
    ['a failure', { ok: false, message: '文档结构损坏' }],
    ['no paragraphs', analysis([])],
    [
      'chapters that come back, texts with line feeds, tabs and pairs, skipped indices',
      analysis([
        { i: 0, chapter: '前置', text: '摘要\t正文' },
        { i: 2, chapter: '第一章 绪论', text: '第一章 绪论' },
        { i: 3, chapter: '第一章 绪论', text: 'a\nb \ud83d\ude00' },
        { i: 7, chapter: '前置', text: '前置' },
        { i: 9, chapter: '第一章 绪论', text: '末' },
      ]),
    ],
    [
      'a format digest',
      (() => {
        const result = analysis([{ i: 0, chapter: '前置', text: '正文' }]);
        if (result.ok) result.value.format = sampleDigest;
        return result;
      })(),
    ],
  ])('arrives as it left: %s', (_, result) => {
    expect(unpackAnalysis(structuredClone(packAnalysis(result)))).toEqual(result);
  });
});
