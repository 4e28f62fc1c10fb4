import { describe, expect, it } from 'vitest';
import { packAnalysis, unpackAnalysis } from './analysisWire';
import type { DocAnalysis, DocParagraph } from '../records/docTypes';
import type { AnalysisResult } from './analyzeDocx';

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
  ])('arrives as it left: %s', (_, result) => {
    expect(unpackAnalysis(structuredClone(packAnalysis(result)))).toEqual(result);
  });
});
