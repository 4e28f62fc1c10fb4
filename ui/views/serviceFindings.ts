// What a service review adds to the detail page: dimension filtering, where an issue
// sits, the paragraph around its quote, the service's notices and the findings each
// rule had beyond those listed. Pure; versions without these fields get nothing extra.

import { reviewNotices, type Issue, type PaperVersion } from '../records';

/** Dimension filtering needs issues that say which dimension they bear on. */
export function hasDimensions(version: PaperVersion): boolean {
  return version.issues.some((issue) => issue.dimension !== undefined);
}

export function byDimension(issues: readonly Issue[], dimension: string | undefined): readonly Issue[] {
  return dimension === undefined ? issues : issues.filter((issue) => issue.dimension === dimension);
}

/** "{chapter} · 第 N 段 · {source}"; the paragraph part only when it is known and not already the chapter text. */
export function issueWhere(issue: Issue): string {
  const paragraph = issue.paragraph === undefined ? undefined : `第 ${issue.paragraph} 段`;
  const parts = [issue.chapter];
  if (paragraph !== undefined && paragraph !== issue.chapter) parts.push(paragraph);
  parts.push(issue.source);
  return parts.join(' · ');
}

/** The paragraph an issue quotes, split around the first occurrence of its quote. */
export interface ParagraphContext {
  before: string;
  quote: string;
  after: string;
}

export function paragraphContext(version: PaperVersion, issue: Issue): ParagraphContext | undefined {
  if (issue.paragraph === undefined) return undefined;
  const paragraph = version.paragraphs?.find((p) => p.i === issue.paragraph);
  if (!paragraph) return undefined;
  const at = issue.quote === '' ? -1 : paragraph.text.indexOf(issue.quote);
  // A quote the service shortened or normalised is not found: the paragraph is still worth showing.
  if (at < 0) return { before: paragraph.text, quote: '', after: '' };
  return {
    before: paragraph.text.slice(0, at),
    quote: issue.quote,
    after: paragraph.text.slice(at + issue.quote.length),
  };
}

export function serviceNotices(version: PaperVersion): readonly string[] {
  return reviewNotices(version.provenance);
}

/** The verdict a service gave in its own words, when it gave one. */
export function serviceBand(version: PaperVersion): string | undefined {
  return version.provenance?.kind === 'service' ? version.provenance.bandLabel : undefined;
}

export interface UnlistedRule {
  rule: string;
  found: number;
  unlisted: number;
}

/** Rules that found more than the result lists, most unlisted first. */
export function unlistedFindings(version: PaperVersion): UnlistedRule[] {
  if (version.provenance?.kind !== 'service') return [];
  return version.provenance.ruleCounts
    .filter((count) => count.found > count.listed)
    .map((count) => ({ rule: count.rule, found: count.found, unlisted: count.found - count.listed }))
    .sort((a, b) => b.unlisted - a.unlisted);
}

/** The neighbour of the open issue in the list the drawer walks, or undefined at either end. */
export function neighbourIssue(ids: readonly string[], currentId: string, step: 1 | -1): string | undefined {
  const at = ids.indexOf(currentId);
  if (at < 0) return undefined;
  return ids[at + step];
}
