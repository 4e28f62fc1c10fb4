/**
 * An analysis as it crosses from the worker to the page. The engine's structured clone pays per object, and a
 * thesis has thousands of paragraphs, so they travel as one string of their texts and arrays of numbers and
 * are rebuilt on the page.
 */
import type { AnalysisResult } from './analyzeDocx';
import type { DocAnalysis, DocParagraph, FormatDigest, FormatParagraph } from '../records/docTypes';
import type { Failure } from '../records/result';

interface PackedParagraphs {
  /** The texts joined by U+0000, which XML allows in no text. */
  texts: string;
  indices: Int32Array;
  /** Per paragraph, its chapter's place in `chapters`. */
  chapterOf: Int32Array;
  chapters: string[];
}

/**
 * The format digest's paragraphs, one entry each, as columns of numbers: most share a handful of styles and
 * depart in no run, and numbers clone and rebuild far faster than thousands of objects or their JSON text.
 */
interface PackedFormatParagraphs {
  indices: Int32Array;
  /** Per paragraph, its style's place in `styles` (the id) and `styleNames`. */
  styleOf: Int32Array;
  styles: string[];
  styleNames: string[];
  /** Outline level, or -1 for none. */
  outline: Int8Array;
  numbered: Uint8Array;
  /** 1 where the paragraph is a caption by its style or a SEQ field. */
  caption: Uint8Array;
  props: Int32Array;
  /** Per paragraph, how many of the departing runs that follow in `runTexts`/`runProps` are its own. */
  runCounts: Int32Array;
  runTexts: string[];
  runProps: Int32Array;
}

type PackedDigest = Omit<FormatDigest, 'paragraphs'> & { paragraphs: PackedFormatParagraphs };

type PackedAnalysis = Omit<DocAnalysis, 'paragraphs' | 'format'> & {
  paragraphs: PackedParagraphs;
  format?: PackedDigest;
};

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
  if (format) value.format = packDigest(format);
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
  if (format !== undefined) value.format = unpackDigest(format);
  return { ok: true, value };
}

function packDigest(digest: FormatDigest): PackedDigest {
  const { paragraphs, ...rest } = digest;
  const n = paragraphs.length;
  const packed: PackedFormatParagraphs = {
    indices: new Int32Array(n),
    styleOf: new Int32Array(n),
    styles: [],
    styleNames: [],
    outline: new Int8Array(n),
    numbered: new Uint8Array(n),
    caption: new Uint8Array(n),
    props: new Int32Array(n),
    runCounts: new Int32Array(n),
    runTexts: [],
    runProps: new Int32Array(paragraphs.reduce((sum, p) => sum + p.runs.length, 0)),
  };
  const styleAt = new Map<string, number>();
  paragraphs.forEach((p, k) => {
    const key = `${p.style}\u0000${p.styleName}`;
    let style = styleAt.get(key);
    if (style === undefined) {
      style = packed.styles.length;
      styleAt.set(key, style);
      packed.styles.push(p.style);
      packed.styleNames.push(p.styleName);
    }
    packed.indices[k] = p.i;
    packed.styleOf[k] = style;
    packed.outline[k] = p.outline ?? -1;
    packed.numbered[k] = p.numbered ? 1 : 0;
    packed.caption[k] = p.caption ? 1 : 0;
    packed.props[k] = p.p;
    packed.runCounts[k] = p.runs.length;
    for (const run of p.runs) {
      packed.runProps[packed.runTexts.length] = run.p;
      packed.runTexts.push(run.text);
    }
  });
  return { ...rest, paragraphs: packed };
}

function unpackDigest(packed: PackedDigest): FormatDigest {
  const { paragraphs: columns, ...rest } = packed;
  const { indices, styleOf, styles, styleNames, outline, numbered, caption, props, runCounts, runTexts, runProps } =
    columns;
  const paragraphs = new Array<FormatParagraph>(indices.length);
  let run = 0;
  for (let k = 0; k < indices.length; k += 1) {
    const runs: FormatParagraph['runs'] = [];
    for (let end = run + runCounts[k]; run < end; run += 1) runs.push({ text: runTexts[run], p: runProps[run] });
    paragraphs[k] = {
      i: indices[k],
      style: styles[styleOf[k]],
      styleName: styleNames[styleOf[k]],
      outline: outline[k] < 0 ? null : outline[k],
      numbered: numbered[k] === 1,
      p: props[k],
      runs,
    };
    if (caption[k] === 1) paragraphs[k].caption = true;
  }
  const { v, props: propSets, sections, fields } = rest;
  return { v, props: propSets, sections, paragraphs, fields };
}
