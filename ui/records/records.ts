// The review records and the values every page derives from them. Records are
// immutable: a change builds new records along the changed path and shares the rest,
// so a page may compare records by identity and a held snapshot never shifts.

export type Severity = 'P0' | 'P1' | 'P2';
export type IssueStatus = 'open' | 'fixed' | 'ignored';
export type VersionMode = '初检' | '复审';
export type PaperState = '未检测' | '待改' | '已达标';

export const severities: readonly Severity[] = Object.freeze(['P0', 'P1', 'P2']);

/** The seven dimensions of every locally produced version, in display order. */
export const dimensionNames = Object.freeze([
  '选题价值',
  '文献综述',
  '理论框架',
  '研究方法',
  '数据分析',
  '写作规范',
  '创新贡献',
] as const);

/** One check bearing on a dimension: how many findings it made, and whether the paper gave it anything to read. */
export interface DimensionCheck {
  readonly rule: string;
  readonly findings: number;
  readonly assessed: boolean;
  /** A reminder costs no points. */
  readonly reminder?: true;
}

export interface ScoreDimension {
  readonly name: string;
  /** Points out of 20; 0 and meaningless when `assessed` is false. */
  readonly value: number;
  /** False when no check bearing on it could read anything in the paper: it has no score and is out of the total. */
  readonly assessed?: false;
  /** Why it was not assessed. */
  readonly note?: string;
  /** The checks bearing on it, when the reviewer said. */
  readonly checks?: readonly DimensionCheck[];
}

export interface Issue {
  /** Unique within one version; an issue carried into a later version keeps it. */
  readonly id: string;
  readonly sev: Severity;
  readonly title: string;
  readonly chapter: string;
  readonly source: string;
  readonly quote: string;
  readonly clause: string;
  readonly advice: string;
  readonly rewrite?: string;
  readonly status: IssueStatus;
  /** The dimension the issue bears on, when the reviewer said so (one of `dimensionNames`). */
  readonly dimension?: string;
  /** The index of the reviewed paragraph the quote sits in, when known. */
  readonly paragraph?: number;
  /** Set on a finding of a review of the revised document that no earlier issue continues ("新增"). */
  readonly carried?: 'new';
  /** Beyond the findings the reviewer lists for its rule: shown when all are asked for. */
  readonly unlisted?: true;
  /** A reminder that costs no points. */
  readonly reminder?: true;
  /** The group the reviewer lists the finding under ("格式"), when it has one. */
  readonly group?: string;
  /** How many paragraphs (or sections) one finding stands for, when it stands for several. */
  readonly count?: number;
}

/** A rule pack a review ran with. */
export interface PackRef {
  readonly id: string;
  readonly version: string;
}

/** How many findings one rule had, and how many of them the result lists. */
export interface RuleCount {
  readonly rule: string;
  readonly found: number;
  readonly listed: number;
}

/**
 * The paper's structure as the review service read it: the chapters and sections of its main text, the
 * reference entries and the heading they stand under, and the captions of figures and tables. Every
 * structure fact shown about a reviewed version comes from here, never from a second reading in the app.
 */
export interface ReviewStructure {
  readonly chapters: number;
  readonly sections: number;
  readonly references: number;
  readonly figureCaptions: number;
  readonly tableCaptions: number;
  /** The text of the reference list's heading; null when the service found none. */
  readonly referencesHeading: string | null;
}

/**
 * Where a version's result came from: the review service, the local simulation
 * (sample issues, not findings about the document), the quick re-review estimate
 * from the user's own marks, or the shipped sample library.
 */
export type VersionProvenance =
  | {
      readonly kind: 'service';
      readonly packs: readonly PackRef[];
      readonly bandLabel?: string;
      readonly notices: readonly string[];
      readonly ruleCounts: readonly RuleCount[];
      /** What the review does not assess, in one line. */
      readonly scope?: string;
      /** Set when nothing in the paper could be checked: the version has no score (its `score` is 0). */
      readonly unscored?: true;
      /** Absent on versions reviewed before the service reported it: their paper keeps its own counts. */
      readonly structure?: ReviewStructure;
    }
  | { readonly kind: 'simulation' }
  | { readonly kind: 'estimate' }
  | { readonly kind: 'sample' };

export interface PaperVersion {
  /** Paper id, "v", ordinal. */
  readonly id: string;
  /** Position in the paper's versions plus one. */
  readonly v: number;
  /** The display text of a version made before times were stored (the sample library keeps these). */
  readonly date: string;
  /** When the review finished, in ms since 1970; shown relative to now in place of `date`. */
  readonly dateMs?: number;
  /** Out of 100. */
  readonly score: number;
  readonly mode: VersionMode;
  readonly note?: string;
  readonly dims: readonly ScoreDimension[];
  readonly issues: readonly Issue[];
  /** Absent on records made before provenance was kept. */
  readonly provenance?: VersionProvenance;
  /** The paragraphs the review read, so an issue can be shown within its paragraph (`Issue.paragraph` is an `i`). */
  readonly paragraphs?: readonly ReviewedParagraph[];
  /** What the user wrote about the paper when starting the review. */
  readonly userNote?: string;
  /**
   * The bytes of the user's .docx this version reviewed, where they were kept; the
   * commented Word export needs them. Absent on the sample papers, which have no file.
   */
  readonly docx?: Uint8Array;
}

/** One paragraph as the review read it: its position in the document, its chapter and its text. */
export interface ReviewedParagraph {
  readonly i: number;
  readonly chapter: string;
  readonly text: string;
}

export interface Paper {
  readonly id: string;
  readonly title: string;
  readonly disc: string;
  readonly target: string;
  readonly type: string;
  /** 0 means the document was not analysed. */
  readonly words: number;
  readonly chapters: number;
  readonly refCount: number;
  /** The display text of a paper made before times were stored (the sample library keeps these). */
  readonly updatedAt: string;
  /** When the paper was last reviewed, in ms since 1970; shown relative to now in place of `updatedAt`. */
  readonly updatedAtMs?: number;
  /** One of the shipped sample papers: marked "示例" and left out of the user's own figures. */
  readonly sample?: true;
  /** Oldest first; empty for a paper not reviewed yet. */
  readonly versions: readonly PaperVersion[];
}

export const statusLabels: Readonly<Record<IssueStatus, string>> = Object.freeze({
  open: '待改',
  fixed: '已改',
  ignored: '已忽略',
});

/** Legend texts; the short tag is the severity itself. */
export const severityLegends: Readonly<Record<Severity, string>> = Object.freeze({
  P0: 'P0 必须改',
  P1: 'P1 建议改',
  P2: 'P2 可选',
});

/** The style modifier of a severity ("p0", "p1", "p2"). */
export function severityModifier(sev: Severity): string {
  return sev.toLowerCase();
}

export function latestVersion(paper: Paper): PaperVersion | undefined {
  return paper.versions[paper.versions.length - 1];
}

export function openIssues(version: PaperVersion | undefined): readonly Issue[] {
  return version ? version.issues.filter((issue) => issue.status === 'open') : [];
}

export function openCount(version: PaperVersion | undefined, sev: Severity): number {
  if (!version) return 0;
  return version.issues.reduce((n, issue) => (issue.status === 'open' && issue.sev === sev ? n + 1 : n), 0);
}

/** Ignored issues do not hold a paper back. */
export function classifyPaper(paper: Paper): PaperState {
  const latest = latestVersion(paper);
  if (!latest) return '未检测';
  return openIssues(latest).length > 0 ? '待改' : '已达标';
}

export type SevenValues = readonly [number, number, number, number, number, number, number];

export function makeDims(...values: SevenValues): ScoreDimension[] {
  return dimensionNames.map((name, i) => ({ name, value: values[i] }));
}

export function makeIssue(
  id: string,
  sev: Severity,
  title: string,
  chapter: string,
  source: string,
  quote: string,
  clause: string,
  advice: string,
  rewrite?: string,
  status: IssueStatus = 'open',
): Issue {
  const issue = { id, sev, title, chapter, source, quote, clause, advice };
  return rewrite === undefined ? { ...issue, status } : { ...issue, rewrite, status };
}

/**
 * Sets an issue's status in the paper's latest version only; earlier versions are
 * history. Returns the same list when nothing changes, and shares every record
 * off the changed path so pages can skip work by identity.
 */
export function setIssueStatus(
  papers: readonly Paper[],
  paperId: string,
  issueId: string,
  status: IssueStatus,
): readonly Paper[] {
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0) return papers;
  const paper = papers[index];
  const latest = latestVersion(paper);
  if (!latest) return papers;
  if (!latest.issues.some((issue) => issue.id === issueId && issue.status !== status)) return papers;

  const issues = latest.issues.map((issue) => (issue.id === issueId ? { ...issue, status } : issue));
  const versions = [...paper.versions.slice(0, -1), { ...latest, issues }];
  const next = papers.slice();
  next[index] = { ...paper, versions };
  return next;
}
