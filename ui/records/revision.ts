// The review of a revised document, appended to the paper it revises: the service's
// score, dimensions and findings, with the earlier issues carried across so an issue
// keeps its id (and the user's "ignored") for as long as the document still has it.

import { carryIssues } from './carryIssues';
import type { Issue, Paper, PaperVersion } from './records';

/** What the review of the revised document (else its analysis) says about it, for the paper's own figures. */
export interface RevisedDocument {
  readonly words: number;
  readonly chapters: number;
  readonly refCount: number;
}

/**
 * The issues the revised document is matched against: the latest version's, plus any
 * that quick re-reviews since the last full review dropped as marked fixed. A mark is
 * the user's word, not the document's: an issue marked fixed but still in the revised
 * file must be found again as itself, not as a new one.
 */
export function carryBase(paper: Paper): Issue[] {
  const seen = new Map<string, Issue>();
  for (let k = paper.versions.length - 1; k >= 0; k--) {
    const version = paper.versions[k];
    for (const issue of version.issues) if (!seen.has(issue.id)) seen.set(issue.id, issue);
    if (version.provenance?.kind !== 'estimate') break;
  }
  return [...seen.values()];
}

/** Every issue id the paper has used, in any version. */
function usedIds(paper: Paper): Set<string> {
  return new Set(paper.versions.flatMap((version) => version.issues.map((issue) => issue.id)));
}

/** The paper with the reviewed revision appended as its next version, mode "复审". */
export function withRevisedVersion(paper: Paper, reviewed: PaperVersion, doc: RevisedDocument): Paper {
  const carried = carryIssues(carryBase(paper), reviewed.issues, usedIds(paper));
  const v = paper.versions.length + 1;
  const version: PaperVersion = {
    ...reviewed,
    id: `${paper.id}v${v}`,
    v,
    date: '刚刚',
    mode: '复审',
    issues: carried.issues,
    note: carried.note,
  };
  return {
    ...paper,
    words: doc.words,
    chapters: doc.chapters,
    refCount: doc.refCount,
    updatedAt: '刚刚',
    versions: [...paper.versions, version],
  };
}

/**
 * Appends the reviewed revision to its paper as the paper stands now, so marks made
 * while the review ran count. A paper deleted meanwhile comes back under its id,
 * holding the review as its first version, rather than losing a finished review.
 */
export function appendRevisedVersion(
  papers: readonly Paper[],
  paperId: string,
  reviewed: Paper,
  doc: RevisedDocument,
): readonly Paper[] {
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0) {
    const first = { ...reviewed.versions[0], id: `${paperId}v1` };
    return [{ ...reviewed, id: paperId, versions: [first] }, ...papers];
  }
  const next = papers.slice();
  next[index] = withRevisedVersion(papers[index], reviewed.versions[0], doc);
  return next;
}

/** Whether the paper's review is a simulation: sample issues, no finding about the document. */
export function isSimulated(paper: Paper): boolean {
  return paper.versions.some((version) => version.provenance?.kind === 'simulation');
}

/**
 * Puts the service's review of a paper in place of its simulated result: the simulation was never a
 * review of the document, so nothing of it is kept as a version to compare with. The title the user
 * may have given the paper stays. A paper deleted meanwhile comes back holding the review.
 */
export function replaceSimulatedReview(papers: readonly Paper[], paperId: string, reviewed: Paper): readonly Paper[] {
  const first: PaperVersion = { ...reviewed.versions[0], id: `${paperId}v1`, v: 1, date: '刚刚' };
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0) return [{ ...reviewed, id: paperId, versions: [first] }, ...papers];
  const next = papers.slice();
  // The paper's time is stamped anew with the review, as a new paper's is. The simulation read no structure:
  // the service's chapters and references replace the file's headings when it reported them.
  const structure = first.provenance?.kind === 'service' ? first.provenance.structure : undefined;
  const counts = structure ? { chapters: structure.chapters, refCount: structure.references } : {};
  next[index] = { ...papers[index], ...counts, updatedAt: '刚刚', updatedAtMs: undefined, versions: [first] };
  return next;
}
