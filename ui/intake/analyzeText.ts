/**
 * The text rules of document analysis: names and sizes, paragraph text, heading levels, word counts and
 * the assembly of a `DocAnalysis` from the facts read out of the main document part. Pure: the XML side
 * lives in `analyzeDocx.ts`, so everything here runs unchanged under Vitest.
 */
import type { DocAnalysis, DocChapter, DocParagraph } from '../records/docTypes';
import { warningTexts } from '../records/paperStructure';

export const MAX_FILE_BYTES = 50 * 1024 * 1024;

export const messages = {
  oldFormat: '这是旧版 .doc 格式，请用 Word 另存为 .docx 后再上传',
  notDocx: '目前只支持 .docx 文件（Word 2007 及以上）',
  tooLarge: '文件超过 50 MB，请压缩图片后重试',
  unpackPrefix: '文件无法解包：',
  missingMain: '找不到 word/document.xml，可能不是有效的 docx',
  malformed: '文档结构损坏，Word 也无法正常打开，请重新导出',
  noParagraphs: '没有读到任何段落，请确认文档不是纯图片或扫描件',
} as const;

// The same three warnings follow a review, from the service's reading of the structure.
export { warningTexts };

export const FRONT_MATTER_CHAPTER = '前置';

// Spelled out rather than `\s` so the set stays fixed whatever the engine's idea of whitespace is.
const WS_BUT_SPACE = '\\u0009-\\u000D\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';
const WS = `\\u0020${WS_BUT_SPACE}`;
// Runs that are not already a single space: lone spaces between words, the common case, are left alone.
const wsToCollapse = new RegExp(`[${WS}]{2,}|[${WS_BUT_SPACE}]`, 'g');
const wsEdges = new RegExp(`^[${WS}]+|[${WS}]+$`, 'g');
const englishWord = /[A-Za-z]+(?:['-][A-Za-z]+)*/g;

/** Only ASCII letters fold: a case-insensitive match must never equate other scripts' letters. */
export function asciiLower(text: string): string {
  return text.replace(/[A-Z]/g, (c) => String.fromCharCode(c.charCodeAt(0) + 32));
}

export type Checked = { ok: true } | { ok: false; message: string };

export function checkFileName(name: string): Checked {
  const lower = asciiLower(name);
  if (lower.endsWith('.doc')) return { ok: false, message: messages.oldFormat };
  // A template (.dotx) is the same package with its main part typed as a template.
  if (!lower.endsWith('.docx') && !lower.endsWith('.dotx')) return { ok: false, message: messages.notDocx };
  return { ok: true };
}

export function checkFileSize(bytes: number): Checked {
  return bytes > MAX_FILE_BYTES ? { ok: false, message: messages.tooLarge } : { ok: true };
}

export function sizeInMB(bytes: number): number {
  return Math.round((bytes * 10) / 1048576) / 10;
}

export function sizeInKB(bytes: number): number {
  return Math.max(1, Math.round(bytes / 1024));
}

/**
 * Collapses whitespace runs to one space and trims; the raw text is the `t` contents joined, with "\n"
 * for each line break (`br`, `cr`). A run holding a line break becomes one "\n": the line ends a sentence.
 */
export function normalizeText(raw: string): string {
  const collapsed = raw.replace(wsToCollapse, (run) => (run.includes('\n') ? '\n' : ' '));
  // Every run is now one space or one line break, so trimming drops at most one at each end.
  const edge = (c: string) => c === ' ' || c === '\n';
  const from = edge(collapsed.charAt(0)) ? 1 : 0;
  const to =
    collapsed.length > from && edge(collapsed.charAt(collapsed.length - 1)) ? collapsed.length - 1 : collapsed.length;
  return collapsed.slice(from, to);
}

export function countCjk(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c >= 0x4e00 && c <= 0x9fa5) n += 1;
  }
  return n;
}

export function countEnglishWords(text: string): number {
  let n = 0;
  englishWord.lastIndex = 0;
  while (englishWord.exec(text)) n += 1;
  return n;
}

/** What the main part says about one paragraph, before any rule is applied. */
export interface ParagraphFacts {
  /** The character content of its `t` elements joined in document order, not yet normalised. */
  rawText: string;
  /** Whether the paragraph holds a `pPr` element at all. */
  hasProps: boolean;
  /** The `val` of the first `pStyle` in that `pPr`; null when the element or attribute is missing. */
  style: string | null;
  /** The `val` of the first `outlineLvl` in that `pPr`; null when the element or attribute is missing. */
  outline: string | null;
}

const styleHeading = new RegExp(`(?:heading|标题)[${WS}]*([1-9])`);
const chineseChapter = /^第[一二三四五六七八九十百]+[章篇]/;
const chineseSection = /^[一二三四五六七八九十]+、/;
const numberedSection = new RegExp(`^\\d+(\\.\\d+)*[${WS}、.]+[${WS}]*[^${WS}]`);
const twoCjk = /[\u4E00-\u9FA5]{2}/;

function levelFromProps(facts: ParagraphFacts): number {
  if (!facts.hasProps) return 0;
  const style = facts.style === null ? '' : normalizeEdges(facts.style);
  if (style !== '') {
    const named = styleHeading.exec(asciiLower(style));
    if (named) return Number(named[1]);
    if (/^[1-9]$/.test(style)) return Number(style);
  }
  if (facts.outline === null) return 0;
  // An outline level is a whole number: an empty value reads as 0, 9 is body text, anything else is ignored.
  const outline = normalizeEdges(facts.outline);
  if (outline === '') return 1;
  if (!/^[+-]?\d+$/.test(outline)) return 0;
  const value = Number(outline);
  return value >= 0 && value <= 8 ? value + 1 : 0;
}

function levelFromText(text: string): number {
  if (chineseChapter.test(text)) return 1;
  if (text.length < 40 && chineseSection.test(text)) return 2;
  if (text.length < 40 && numberedSection.test(text) && twoCjk.test(text)) return 2;
  return 0;
}

function normalizeEdges(value: string): string {
  return value.replace(wsEdges, '');
}

/** 0 for body text, otherwise 1 to 9; the paragraph's own properties win over its text. */
export function headingLevel(facts: ParagraphFacts, text: string): number {
  return levelFromProps(facts) || levelFromText(text);
}

export interface ParagraphInfo {
  text: string;
  level: number;
  cjk: number;
  /** CJK characters plus English words. */
  words: number;
}

/** One paragraph after the rules: its normalised text, level, and CJK and English word counts. */
export function describeParagraphs(facts: ParagraphFacts[]): ParagraphInfo[] {
  return facts.map((f) => {
    const text = normalizeText(f.rawText);
    const cjk = countCjk(text);
    return { text, level: headingLevel(f, text), cjk, words: cjk + countEnglishWords(text) };
  });
}

const TITLE_PREFIX_UNITS = 20;

/**
 * Where each wanted prefix first begins a paragraph. Prefixes are grouped by their first code unit, with
 * the lengths they come in: most paragraphs begin with a unit no heading begins with and cost one lookup,
 * the rest are sliced only at the lengths of the prefixes that share that unit.
 */
function firstStarts(paragraphs: ParagraphInfo[], wanted: Set<string>): Map<string, number> {
  const lengthsByFirstUnit = new Map<number, Set<number>>();
  for (const w of wanted) {
    const unit = w.charCodeAt(0);
    if (!lengthsByFirstUnit.has(unit)) lengthsByFirstUnit.set(unit, new Set());
    lengthsByFirstUnit.get(unit)!.add(w.length);
  }
  const found = new Map<string, number>();
  for (let i = 0; i < paragraphs.length && found.size < wanted.size; i += 1) {
    const text = paragraphs[i].text;
    const lengths = lengthsByFirstUnit.get(text.charCodeAt(0));
    if (lengths === undefined) continue;
    for (const len of lengths) {
      if (len > text.length) continue;
      const head = text.slice(0, len);
      if (wanted.has(head) && !found.has(head)) found.set(head, i);
    }
  }
  return found;
}

/**
 * Each heading's words run from after the first paragraph that begins like it (possibly a contents line)
 * to before the next heading of its level or higher. Computed in one pass per level: the first match of
 * every needed prefix, the next stop for each level, and prefix sums of the word counts.
 */
export function chapterList(paragraphs: ParagraphInfo[]): DocChapter[] {
  const headings = paragraphs.filter((p) => p.text !== '' && p.level >= 1 && p.level <= 3);
  if (headings.length === 0) return [];
  const n = paragraphs.length;

  const firstStart = firstStarts(paragraphs, new Set(headings.map((h) => h.text.slice(0, TITLE_PREFIX_UNITS))));

  const sums = new Array<number>(n + 1);
  sums[0] = 0;
  for (let i = 0; i < n; i += 1) sums[i + 1] = sums[i] + paragraphs[i].words;

  // nextStop[level][k]: the first paragraph at or after k whose level stops a count of that level.
  const nextStop = [1, 2, 3].map((level) => {
    const stops = new Array<number>(n + 1);
    stops[n] = n;
    for (let k = n - 1; k >= 0; k -= 1) {
      const l = paragraphs[k].level;
      stops[k] = l >= 1 && l <= level ? k : stops[k + 1];
    }
    return stops;
  });

  return headings.map((h) => {
    const title = h.text.slice(0, 60);
    const start = firstStart.get(title.slice(0, TITLE_PREFIX_UNITS))! + 1;
    const stop = nextStop[h.level - 1][start];
    return { title, level: h.level as 1 | 2 | 3, words: sums[stop] - sums[start] };
  });
}

export function paragraphList(paragraphs: ParagraphInfo[]): DocParagraph[] {
  const list: DocParagraph[] = [];
  let chapter: string = FRONT_MATTER_CHAPTER;
  paragraphs.forEach((p, i) => {
    if (p.text === '') return;
    if (p.level === 1) chapter = p.text.slice(0, 40);
    list.push({ i, chapter, text: p.text });
  });
  return list;
}

const referencesHeading = new RegExp(`^(参考文献|references)[${WS}]*$`);
const referenceEntry = /^(\[\d+\]|\d+[.、])/;

/** Null when there is no references paragraph; otherwise the numbered entries after it. */
export function countReferences(texts: string[]): number | null {
  // Texts are trimmed, so only the two heading words themselves can match; skip lowering everything else.
  const at = texts.findIndex((t) => (t.length === 4 || t.length === 10) && referencesHeading.test(asciiLower(t)));
  if (at < 0) return null;
  return texts.slice(at + 1).filter((t) => t.length > 8 && referenceEntry.test(t)).length;
}

/** Longer than this, the first paragraph is an abstract or a body paragraph rather than a title. */
export const TITLE_MAX_UNITS = 80;
// Matches what the style id reads as once its edges are trimmed and its ASCII letters lowered.
const TITLE_STYLE = new RegExp(`^[${WS}]*[Tt][Ii][Tt][Ll][Ee][${WS}]*$`);

/**
 * The document's own title when it has one: the title in its properties, else the first paragraph in the
 * Title style; else the first paragraph that looks like a title and is short enough to be one; else the
 * file name.
 */
export function documentTitle(
  texts: string[],
  fileName: string,
  coreTitle: string | null = null,
  styles: (string | null)[] = [],
): string {
  const styled = texts.find((t, i) => {
    const style = styles[i];
    return t !== '' && style != null && TITLE_STYLE.test(style);
  });
  const first = texts.find((t) => t.length >= 6 && !/^(摘要|abstract)/.test(asciiLower(t)));
  const short = first !== undefined && first.length <= TITLE_MAX_UNITS ? first : undefined;
  const title = coreTitle || styled || short || fileName.replace(/\.docx$/i, '');
  return title.slice(0, 80);
}

const notAChapter = /^(参考文献|references|致谢|附录|摘要|abstract|关键词|keywords)/;

export function countChapters(chapters: DocChapter[]): number {
  return chapters.filter((c) => c.level === 1 && !notAChapter.test(asciiLower(c.title))).length;
}

export interface PartFacts {
  fileName: string;
  sizeBytes: number;
  /** The title in the package's document properties, normalised; null when there is none. */
  coreTitle?: string | null;
  paragraphs: ParagraphFacts[];
  tableCount: number;
  figureCount: number;
}

// A caption line: 图/表, a number as "1", "4-2" or "4.2" (full-width too), with or without a space
// before it ("图1 研究模型" as often as "图 1 研究模型"). Figures pasted as objects the reader does
// not count still have one.
const captionLine = /^[\s\u3000]*[图表][\s\u3000]*[0-9０-９]{1,3}(?:[-－‐‑–—.．][0-9０-９]{1,3}){0,2}(?![0-9０-９])/;

export function isCaption(text: string): boolean {
  return text.length <= 80 && captionLine.test(text);
}

/** Everything of a `DocAnalysis` except the elapsed time, which only the caller can measure. */
export function assembleAnalysis(part: PartFacts): Omit<DocAnalysis, 'parsedMs'> {
  const infos = describeParagraphs(part.paragraphs);
  const texts = infos.map((p) => p.text);
  const chapters = chapterList(infos);
  const paragraphs = paragraphList(infos);
  const refs = countReferences(texts);
  // The whole text joins the paragraphs with line feeds, which neither count nor join English words, so
  // its counts are the sums of the paragraphs' counts.
  const cjk = infos.reduce((sum, p) => sum + p.cjk, 0);
  const words = infos.reduce((sum, p) => sum + p.words, 0);
  const warnings: string[] = [];
  if (chapters.length === 0) warnings.push(warningTexts.noHeadings);
  if (refs === null) warnings.push(warningTexts.noReferences);
  if (part.figureCount === 0 && !texts.some(isCaption)) warnings.push(warningTexts.noFigures);
  return {
    fileName: part.fileName,
    sizeMB: sizeInMB(part.sizeBytes),
    sizeKB: sizeInKB(part.sizeBytes),
    chapterCount: countChapters(chapters),
    sectionCount: chapters.filter((c) => c.level === 2).length,
    title: documentTitle(
      texts,
      part.fileName,
      part.coreTitle ?? null,
      part.paragraphs.map((p) => (p.hasProps ? p.style : null)),
    ),
    paragraphCount: paragraphs.length,
    words,
    cjk,
    chapters,
    paragraphs,
    refCount: refs ?? 0,
    tableCount: part.tableCount,
    figureCount: part.figureCount,
    warnings,
  };
}
