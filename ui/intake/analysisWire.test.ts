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
    [
      'digest paragraphs with their own styles, outlines and departing runs, one with none between',
      (() => {
        const result = analysis([{ i: 0, chapter: '前置', text: '正文' }]);
        const paragraph = { i: 0, style: 'a', styleName: 'Normal', outline: null, numbered: false, p: 0, runs: [] };
        const paragraphs = [
          { ...paragraph, i: 1, style: '1', styleName: 'heading 1', outline: 0, numbered: true },
          {
            ...paragraph,
            i: 2,
            runs: [
              { text: 'Calibri', p: 0 },
              { text: '', p: 0 },
            ],
          },
          { ...paragraph, i: 4, style: '', styleName: '' },
          { ...paragraph, i: 5, style: '2', styleName: 'heading 2', outline: 8, runs: [{ text: '粗体', p: 0 }] },
          { ...paragraph, i: 6, styleName: 'Normal' },
        ];
        if (result.ok) result.value.format = { ...sampleDigest, paragraphs };
        return result;
      })(),
    ],
  ])('arrives as it left: %s', (_, result) => {
    expect(unpackAnalysis(structuredClone(packAnalysis(result)))).toEqual(result);
  });
});
