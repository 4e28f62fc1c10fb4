// The summary of a paper that the lists (library, workbench, command palette) draw from: the
// paper's own fields and, per version, its score, dimensions, provenance and just enough of its
// issues for the counts and the three-issue peek. It is kept beside the full record so a start
// reads a few hundred small records instead of every issue, paragraph and document of the library.
// A paper rebuilt from a summary is marked partial: it draws like the full paper on every list but
// is never written back, and is replaced by its full record once that has been read.

import type { Issue, IssueStatus, Paper, PaperVersion, ScoreDimension, Severity } from './records';
import { librarySchema } from './libraryFormat';

/**
 * The issues of one version as a few strings: a start reads back a handful of strings per version
 * instead of an object per issue. Lists separated by `columnSeparator`.
 */
export interface IssueColumns {
  /** The issue ids (a card counts what the latest version resolved and added by them). */
  readonly ids?: string;
  /** One character per issue: "0", "1" or "2" for P0, P1, P2. */
  readonly sevs: string;
  /** One character per issue: "o" open, "f" fixed, "i" ignored. */
  readonly statuses: string;
  /** Set for the issue flags the lists read: "n" new, "r" reminder, "u" unlisted, "-" none. */
  readonly flags: string;
  /** The titles of the latest version's first three open issues, the only ones a card peeks at; others empty. */
  readonly titles?: string;
}

export interface VersionSummary {
  readonly id: string;
  readonly v: number;
  readonly date: string;
  readonly dateMs?: number;
  readonly score: number;
  readonly mode: PaperVersion['mode'];
  readonly note?: string;
  readonly dims: readonly ScoreDimension[];
  readonly provenance?: PaperVersion['provenance'];
  readonly issues: IssueColumns;
}

/** The paper's own fields as stored, with each version summed up. */
export interface PaperSummary extends Omit<Paper, 'versions'> {
  readonly schema: number;
  readonly versions: readonly VersionSummary[];
}

const sevCodes: Readonly<Record<Severity, string>> = { P0: '0', P1: '1', P2: '2' };
const sevOfCode: Readonly<Record<string, Severity>> = { '0': 'P0', '1': 'P1', '2': 'P2' };
const statusCodes: Readonly<Record<IssueStatus, string>> = { open: 'o', fixed: 'f', ignored: 'i' };
const statusOfCode: Readonly<Record<string, IssueStatus>> = { o: 'open', f: 'fixed', i: 'ignored' };

function flagOf(issue: Issue): string {
  if (issue.carried === 'new') return 'n';
  if (issue.reminder) return 'r';
  if (issue.unlisted) return 'u';
  return '-';
}

/** How many open issues a library card names. */
const peekTitles = 3;

/** The unit separator: no id or title holds it. */
const columnSeparator = '\u001f';

function columns(issues: readonly Issue[], withTitles: boolean): IssueColumns {
  let sevs = '';
  let statuses = '';
  let flags = '';
  for (const issue of issues) {
    sevs += sevCodes[issue.sev];
    statuses += statusCodes[issue.status];
    flags += flagOf(issue);
  }
  const base = { sevs, statuses, flags };
  const ids = { ids: issues.map((issue) => issue.id).join(columnSeparator) };
  let peeked = 0;
  const peek = (issue: Issue) => (issue.status === 'open' && peeked++ < peekTitles ? issue.title : '');
  const titles = withTitles ? { titles: issues.map(peek).join(columnSeparator) } : {};
  return { ...base, ...ids, ...titles };
}

/** Only what a score figure needs of a dimension; the checks behind it stay in the full record. */
function lightDim(dim: ScoreDimension): ScoreDimension {
  return dim.assessed === false
    ? { name: dim.name, value: dim.value, assessed: false }
    : { name: dim.name, value: dim.value };
}

export function summarizePaper(paper: Paper): PaperSummary {
  const last = paper.versions.length - 1;
  const versions = paper.versions.map((version, i): VersionSummary => {
    const out: VersionSummary = {
      id: version.id,
      v: version.v,
      date: version.date,
      score: version.score,
      mode: version.mode,
      dims: version.dims.map(lightDim),
      // No list reads the issues of a version before the previous one.
      issues: columns(i >= last - 1 ? version.issues : [], i === last),
    };
    return {
      ...out,
      ...(version.dateMs === undefined ? {} : { dateMs: version.dateMs }),
      ...(version.note === undefined ? {} : { note: version.note }),
      ...(version.provenance === undefined ? {} : { provenance: version.provenance }),
    };
  });
  const summary: PaperSummary = {
    id: paper.id,
    schema: librarySchema,
    title: paper.title,
    disc: paper.disc,
    target: paper.target,
    type: paper.type,
    words: paper.words,
    chapters: paper.chapters,
    refCount: paper.refCount,
    updatedAt: paper.updatedAt,
    versions,
  };
  return {
    ...summary,
    ...(paper.updatedAtMs === undefined ? {} : { updatedAtMs: paper.updatedAtMs }),
    ...(paper.sample ? { sample: true as const } : {}),
  };
}

/**
 * Marks a paper rebuilt from its summary. A symbol key: object spreads carry it into every paper made
 * from a partial one (a renamed copy is still partial), and the store's copy never holds it.
 */
const partialMark = Symbol('partial paper');

export function isPartial(paper: Paper): boolean {
  return (paper as { [partialMark]?: true })[partialMark] === true;
}

const split = (text: string | undefined, n: number): readonly string[] | undefined =>
  text === undefined ? undefined : n === 0 ? [] : text.split(columnSeparator);

function issuesFrom(columns: IssueColumns): Issue[] {
  const n = columns.sevs.length;
  const ids = split(columns.ids, n);
  const titles = split(columns.titles, n);
  const issues: Issue[] = [];
  for (let k = 0; k < n; k++) {
    const flag = columns.flags[k];
    const issue: Issue = {
      id: ids?.[k] ?? `#${k}`,
      sev: sevOfCode[columns.sevs[k]] ?? 'P2',
      title: titles?.[k] ?? '',
      chapter: '',
      source: '',
      quote: '',
      clause: '',
      advice: '',
      status: statusOfCode[columns.statuses[k]] ?? 'open',
    };
    if (flag === 'n') issues.push({ ...issue, carried: 'new' });
    else if (flag === 'r') issues.push({ ...issue, reminder: true });
    else if (flag === 'u') issues.push({ ...issue, unlisted: true });
    else issues.push(issue);
  }
  return issues;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isColumns(raw: unknown): raw is IssueColumns {
  if (!isObject(raw) || typeof raw.sevs !== 'string') return false;
  const n = raw.sevs.length;
  const list = (v: unknown) => v === undefined || (typeof v === 'string' && split(v, n)!.length === n);
  return (
    typeof raw.statuses === 'string' &&
    raw.statuses.length === n &&
    typeof raw.flags === 'string' &&
    raw.flags.length === n &&
    list(raw.ids) &&
    list(raw.titles)
  );
}

export type SummaryRead = { ok: true; paper: Paper } | { ok: false; reason: 'newer' | 'damaged' };

/**
 * The list view of a stored summary: a paper marked partial whose versions hold their scores and issue
 * counts but no issue texts, paragraphs or documents. Checks only what the lists read; the full record
 * is checked in full when it is read.
 */
export function paperFromSummary(raw: unknown): SummaryRead {
  if (!isObject(raw) || typeof raw.schema !== 'number') return { ok: false, reason: 'damaged' };
  if (raw.schema > librarySchema) return { ok: false, reason: 'newer' };
  if (
    typeof raw.id !== 'string' ||
    typeof raw.title !== 'string' ||
    !Array.isArray(raw.versions) ||
    !raw.versions.every((v) => isObject(v) && Array.isArray(v.dims) && isColumns(v.issues))
  ) {
    return { ok: false, reason: 'damaged' };
  }
  const summary = raw as unknown as PaperSummary;
  const { versions, ...fields } = summary;
  const paper = {
    id: fields.id,
    title: fields.title,
    disc: fields.disc,
    target: fields.target,
    type: fields.type,
    words: fields.words,
    chapters: fields.chapters,
    refCount: fields.refCount,
    updatedAt: fields.updatedAt,
    ...(fields.updatedAtMs === undefined ? {} : { updatedAtMs: fields.updatedAtMs }),
    ...(fields.sample ? { sample: true as const } : {}),
    versions: versions.map(({ issues, ...version }): PaperVersion => ({ ...version, issues: issuesFrom(issues) })),
    [partialMark]: true as const,
  };
  return { ok: true, paper };
}

/**
 * Puts full records in place of the partial papers they stand for. A partial paper changed meanwhile in
 * its own fields (a rename) keeps them; one whose full record could not be read is left out, since the
 * full read decides what the library holds.
 */
export function withFullRecords(papers: readonly Paper[], full: readonly Paper[], complete: boolean): readonly Paper[] {
  if (!papers.some(isPartial)) return papers;
  const byId = new Map(full.map((paper) => [paper.id, paper]));
  const out: Paper[] = [];
  let changed = false;
  for (const paper of papers) {
    if (!isPartial(paper)) {
      out.push(paper);
      continue;
    }
    const record = byId.get(paper.id);
    changed = true;
    if (!record) {
      if (!complete) out.push(paper);
      continue;
    }
    out.push(record.title === paper.title ? record : { ...record, title: paper.title });
  }
  return changed ? out : papers;
}
