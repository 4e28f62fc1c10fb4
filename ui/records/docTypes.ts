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
