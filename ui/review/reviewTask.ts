// The one running review as a value, and the pure steps of its life: the tasks each
// start puts into the slot, their progress, and the library changes of completion.

import { defaultDims, freshIssueSet, latestVersion, openIssues, type Paper, type ReviewedParagraph } from '../records';
import type { DocAnalysis, ReviewConfig } from '../records/docTypes';
import type { ReviewTask, RevisionTarget } from '../records/task';

export type { ReviewTask, RevisionTarget };
import { remainingFromService } from './progress';
import { firstReviewPaper } from './firstReview';

export function remoteTask(
  reviewId: string,
  etaMs: number,
  cfg: ReviewConfig,
  nowMs: number,
  target?: RevisionTarget,
): ReviewTask {
  return {
    id: reviewId,
    remoteId: reviewId,
    ...forTarget(cfg, target),
    startedAt: nowMs,
    totalMs: etaMs,
    pct: 0,
    phase: '排队中',
    remain: remainingFromService(etaMs, 0),
    cfg,
  };
}

/** The slot's record of a first review that ended without a result; it keeps the configuration for a retry. */
export function failedTask(
  cfg: ReviewConfig,
  message: string,
  reviewId: string | undefined,
  nowMs: number,
  target?: RevisionTarget,
): ReviewTask {
  return {
    id: reviewId ?? `t${nowMs}`,
    ...(reviewId === undefined ? {} : { remoteId: reviewId }),
    ...forTarget(cfg, target),
    startedAt: nowMs,
    totalMs: 0,
    pct: 0,
    phase: '评审失败',
    remain: '—',
    cfg,
    error: message,
  };
}

function forTarget(cfg: ReviewConfig, target: RevisionTarget | undefined) {
  return target
    ? { paperId: target.paperId, kind: 'revision' as const, title: target.title }
    : { paperId: '', kind: 'initial' as const, title: cfg.fileName };
}

/** A remote task after a status answer; a field the service left out keeps its last value. */
export function withRemoteProgress(task: ReviewTask, progress: unknown, phaseLabel: unknown): ReviewTask {
  const pct = typeof progress === 'number' && Number.isFinite(progress) ? progress : task.pct;
  return {
    ...task,
    pct,
    phase: typeof phaseLabel === 'string' ? phaseLabel : task.phase,
    remain: remainingFromService(task.totalMs, pct),
  };
}

/**
 * The paper of a simulated first review: the sample review with its own copy of the issues,
 * marked as simulated. It keeps the document's paragraphs so the review service can review
 * it for real once it answers again.
 */
export function simulatedPaper(cfg: ReviewConfig, nowMs: number): Paper {
  const paragraphs: ReviewedParagraph[] = cfg.doc.paragraphs.map((p) => ({ i: p.i, chapter: p.chapter, text: p.text }));
  return firstReviewPaper(cfg, nowMs, {
    score: 72,
    dims: defaultDims,
    issues: freshIssueSet(),
    note: '模拟结果：评审服务不可用时生成，不是对本文的评审',
    provenance: { kind: 'simulation' },
    paragraphs,
  });
}

/**
 * The document a simulated paper kept, as the review service needs it; undefined when the paper
 * kept no paragraph (a simulation stored before they were kept), which only a new upload can mend.
 */
export function documentOfSimulatedPaper(paper: Paper): DocAnalysis | undefined {
  const version = paper.versions.find((v) => v.provenance?.kind === 'simulation' && v.paragraphs?.length);
  if (!version?.paragraphs) return undefined;
  const paragraphs = version.paragraphs.map((p) => ({ i: p.i, chapter: p.chapter, text: p.text }));
  return {
    fileName: paper.title,
    sizeMB: 0,
    sizeKB: 0,
    chapterCount: paper.chapters,
    sectionCount: 0,
    title: paper.title,
    paragraphCount: paragraphs.length,
    words: paper.words,
    cjk: 0,
    chapters: [],
    paragraphs,
    refCount: paper.refCount,
    tableCount: 0,
    figureCount: 0,
    warnings: [],
    parsedMs: 1,
  };
}

export function addPaperFirst(papers: readonly Paper[], paper: Paper): readonly Paper[] {
  return [paper, ...papers];
}

export function openIssueCount(paper: Paper): number {
  return openIssues(latestVersion(paper)).length;
}
