/** One heading of levels 1 to 3, with the words under it (deeper headings included). */
export interface DocChapter {
  /** The heading's text cut to its first 60 UTF-16 units. */
  title: string;
  level: 1 | 2 | 3;
  words: number;
}

/**
 * One non-empty paragraph as the review service receives it (keys in this order).
 * `i` counts every paragraph element of the main part from 0, empty ones included,
 * so consecutive entries may skip numbers.
 */
export interface DocParagraph {
  i: number;
  /** The current level-1 heading cut to 40 units, or "前置" before the first one. */
  chapter: string;
  text: string;
}

/** One distinct set of resolved properties: what Word shows for a paragraph and the text in it. */
export interface FormatProps {
  /** Normalised family names ("SimSun" and "宋体 (中文正文)" read "宋体"); null when unknown. */
  eastAsiaFont: string | null;
  asciiFont: string | null;
  sizePt: number;
  bold: boolean;
  italic: boolean;
  align: 'left' | 'center' | 'right' | 'both' | 'distribute';
  /** First-line indent in characters when given so, else null; then `firstLinePt` holds it (negative: hanging). */
  firstLineChars: number | null;
  firstLinePt: number | null;
  leftIndentPt: number;
  /** auto: a multiple of a line; exact / atLeast: points. */
  line: { rule: 'auto' | 'exact' | 'atLeast'; value: number };
  beforePt: number;
  afterPt: number;
  /** In lines, when given so (Word then ignores the points). */
  beforeLines: number | null;
  afterLines: number | null;
}

/** One section of the document: page setup, headers and footers. Lengths in millimetres. */
export interface FormatSection {
  /** The `i` of its first paragraph element. */
  first: number;
  pageWidthMm: number | null;
  pageHeightMm: number | null;
  /** Each null when the section does not give it. */
  marginsMm: Record<'top' | 'bottom' | 'left' | 'right' | 'header' | 'footer' | 'gutter', number | null>;
  /** Visible text of the default header and footer, "" when none. */
  header: string;
  footer: string;
  headerFirst?: string;
  headerEven?: string;
  footerFirst?: string;
  footerEven?: string;
  /** The page number's format, or null when no header or footer shows a page number. */
  pageNumberFormat: string | null;
  pageNumberStart: number | null;
  titlePage: boolean;
  evenAndOddHeaders: boolean;
  /** The document grid's line pitch in points when the grid snaps lines, else null. */
  gridLinePitchPt: number | null;
}

export interface FormatParagraph {
  i: number;
  /** The style id ("Heading1"), not its localised name; "" for none. */
  style: string;
  /** The style's name as written ("heading 1"). */
  styleName: string;
  outline: number | null;
  numbered: boolean;
  /** Index into `props`. */
  p: number;
  /** Runs that depart from `props[p]`: their text (at most 40 units) and their own properties; at most 8. */
  runs: { text: string; p: number }[];
}

/** The formatting Word applies, resolved, for the review service to check against a school's rules. */
export interface FormatDigest {
  v: 1;
  props: FormatProps[];
  sections: FormatSection[];
  /** One per entry of `DocAnalysis.paragraphs`, same `i`, same order. */
  paragraphs: FormatParagraph[];
  /** Fields whose shown results Word cached and may be stale. */
  fields: { toc: number; seq: number; ref: number; pageRef: number };
}

/** The result of analysing one .docx file locally; kept in memory only. */
export interface DocAnalysis {
  fileName: string;
  /** Bytes / 1,048,576, one decimal place, halves upward. */
  sizeMB: number;
  /** Bytes / 1024, rounded half up, at least 1. */
  sizeKB: number;
  chapterCount: number;
  sectionCount: number;
  /** At most 80 units. */
  title: string;
  paragraphCount: number;
  words: number;
  cjk: number;
  chapters: DocChapter[];
  paragraphs: DocParagraph[];
  refCount: number;
  tableCount: number;
  figureCount: number;
  /** Zero to three messages, in a fixed order. */
  warnings: string[];
  /** Wall time of the whole analysis, reading and inflating included; at least 1. */
  parsedMs: number;
  /** The formatting digest; absent when the package's formatting parts could not be read. */
  format?: FormatDigest;
  /** The package's own bytes, kept so a review of it can be exported as the thesis with comments. */
  docx?: Uint8Array;
}

export type ReviewLanguage = 'zh' | 'en';

/** What the new-review page hands to the frame's start handler. */
export interface ReviewConfig {
  /** The analysis's title, or its file name when the title is empty: the name the paper carries in the library. */
  fileName: string;
  disc: string;
  target: string;
  type: string;
  doc: DocAnalysis;
  norm: string;
  kb: string[];
  skills: string[];
  mode: 'initial';
  language: ReviewLanguage;
  /** The supplementary note typed in the advanced settings; empty or absent when none. */
  note?: string;
  /** The school's format pack id ("学校格式规范"); absent: format is not checked. */
  formatPack?: string;
}
