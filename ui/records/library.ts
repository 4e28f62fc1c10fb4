// Library-wide edits the user makes (rename, delete and undo, dropping the samples),
// the clock stamps of new reviews, and the change set the store writes for one step.

import type { Paper, PaperVersion } from './records';
import { formatRelativeTime } from './relativeTime';

/** The text every review made during the run starts with; the frame stamps it with the time. */
const justNow = '刚刚';

export function renamePaper(papers: readonly Paper[], paperId: string, title: string): readonly Paper[] {
  const trimmed = title.trim();
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0 || trimmed === '' || papers[index].title === trimmed) return papers;
  const next = papers.slice();
  next[index] = { ...papers[index], title: trimmed };
  return next;
}

/** The library without the paper, and where it stood so an undo can put it back. */
export function removePaper(
  papers: readonly Paper[],
  paperId: string,
): { papers: readonly Paper[]; removed?: { paper: Paper; index: number } } {
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0) return { papers };
  return { papers: papers.filter((paper) => paper.id !== paperId), removed: { paper: papers[index], index } };
}

/** Puts a removed paper back where it stood (or at the end when the list has since shrunk); never twice. */
export function restorePaper(papers: readonly Paper[], paper: Paper, index: number): readonly Paper[] {
  if (papers.some((p) => p.id === paper.id)) return papers;
  const next = papers.slice();
  next.splice(Math.min(index, next.length), 0, paper);
  return next;
}

export function removeSamples(papers: readonly Paper[]): readonly Paper[] {
  return papers.some((paper) => paper.sample) ? papers.filter((paper) => !paper.sample) : papers;
}

export function hasOwnPapers(papers: readonly Paper[]): boolean {
  return papers.some((paper) => !paper.sample);
}

function stampVersions(paper: Paper, now: number): Paper {
  let stamped = false;
  const versions = paper.versions.map((version): PaperVersion => {
    if (version.dateMs !== undefined || version.date !== justNow) return version;
    stamped = true;
    return { ...version, dateMs: now };
  });
  if (stamped) return { ...paper, updatedAtMs: now, versions };
  if (paper.updatedAtMs === undefined && paper.updatedAt === justNow) return { ...paper, updatedAtMs: now };
  return paper;
}

/**
 * Gives every review that appeared in this step its time: a version still dated "刚刚" without a
 * timestamp gets `now`, and so does its paper's last update. Unchanged papers are returned as
 * they are, so the step stays cheap for a large library.
 */
export function stampNewReviews(prev: readonly Paper[], next: readonly Paper[], now: number): readonly Paper[] {
  if (prev === next) return next;
  const before = new Map(prev.map((paper) => [paper.id, paper]));
  let changed = false;
  const stamped = next.map((paper) => {
    if (before.get(paper.id) === paper) return paper;
    const out = stampVersions(paper, now);
    if (out !== paper) changed = true;
    return out;
  });
  return changed ? stamped : next;
}

/** The library as pages show it: stored times become text relative to `now`; records without one keep their text. */
export function withTimeTexts(papers: readonly Paper[], now: number): readonly Paper[] {
  return papers.map((paper) => {
    if (paper.updatedAtMs === undefined && paper.versions.every((v) => v.dateMs === undefined)) return paper;
    return {
      ...paper,
      updatedAt: paper.updatedAtMs === undefined ? paper.updatedAt : formatRelativeTime(paper.updatedAtMs, now),
      versions: paper.versions.map((v) =>
        v.dateMs === undefined ? v : { ...v, date: formatRelativeTime(v.dateMs, now) },
      ),
    };
  });
}

/** What one step of the library means for the store: papers to write, ids to delete, the new order if it moved. */
export interface LibraryChange {
  readonly put: readonly Paper[];
  readonly remove: readonly string[];
  readonly order?: readonly string[];
}

export function diffLibrary(prev: readonly Paper[], next: readonly Paper[]): LibraryChange | undefined {
  if (prev === next) return undefined;
  const before = new Map(prev.map((paper) => [paper.id, paper]));
  const ids = new Set(next.map((paper) => paper.id));
  const put = next.filter((paper) => before.get(paper.id) !== paper);
  const remove = prev.filter((paper) => !ids.has(paper.id)).map((paper) => paper.id);
  const sameOrder = prev.length === next.length && prev.every((paper, i) => paper.id === next[i].id);
  if (put.length === 0 && remove.length === 0 && sameOrder) return undefined;
  return { put, remove, order: sameOrder ? undefined : next.map((paper) => paper.id) };
}
