/**
 * An analysis as it crosses from the worker to the page. The engine's structured clone pays per object, and a
 * thesis has thousands of paragraphs, so they travel as one string of their texts and arrays of numbers and
 * are rebuilt on the page.
 */
import type { AnalysisResult } from './analyzeDocx';
import type { DocAnalysis, DocParagraph, FormatDigest } from '../records/docTypes';
import type { Failure } from '../records/result';

interface PackedParagraphs {
  /** The texts joined by U+0000, which XML allows in no text. */
  texts: string;
  indices: Int32Array;
  /** Per paragraph, its chapter's place in `chapters`. */
  chapterOf: Int32Array;
  chapters: string[];
}

/** The format digest travels as its JSON text: one string clones faster than its thousands of objects. */
type PackedAnalysis = Omit<DocAnalysis, 'paragraphs' | 'format'> & { paragraphs: PackedParagraphs; format?: string };

export type WireAnalysis = { ok: true; value: PackedAnalysis } | Failure;

const SEPARATOR = '\u0000';

export function packAnalysis(result: AnalysisResult): WireAnalysis {
  if (!result.ok) return result;
  const paragraphs = result.value.paragraphs;
  const indices = new Int32Array(paragraphs.length);
  const chapterOf = new Int32Array(paragraphs.length);
  const chapters: string[] = [];
  const texts: string[] = [];
  paragraphs.forEach((p, k) => {
    indices[k] = p.i;
    // Paragraphs of one chapter follow each other: a change of chapter starts a new entry.
    if (chapters.length === 0 || chapters[chapters.length - 1] !== p.chapter) chapters.push(p.chapter);
    chapterOf[k] = chapters.length - 1;
    texts.push(p.text);
  });
  const { format, ...rest } = result.value;
  const value: PackedAnalysis = {
    ...rest,
    paragraphs: { texts: texts.join(SEPARATOR), indices, chapterOf, chapters },
  };
  if (format) value.format = JSON.stringify(format);
  return { ok: true, value };
}

export function unpackAnalysis(wire: WireAnalysis): AnalysisResult {
  if (!wire.ok) return wire;
  const { texts, indices, chapterOf, chapters } = wire.value.paragraphs;
  const paragraphs: DocParagraph[] = new Array<DocParagraph>(indices.length);
  let from = 0;
  for (let k = 0; k < indices.length; k += 1) {
    const end = k + 1 < indices.length ? texts.indexOf(SEPARATOR, from) : texts.length;
    paragraphs[k] = { i: indices[k], chapter: chapters[chapterOf[k]], text: texts.slice(from, end) };
    from = end + 1;
  }
  const { format, ...rest } = wire.value;
  const value: DocAnalysis = { ...rest, paragraphs };
  if (format !== undefined) value.format = JSON.parse(format) as FormatDigest;
  return { ok: true, value };
}
