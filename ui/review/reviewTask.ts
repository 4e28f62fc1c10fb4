// The one running review as a value, and the pure steps of its life: the tasks each
// start puts into the slot, their progress, and the library changes of completion.

import { defaultDims, deriveRecheckVersion, freshIssueSet, latestVersion, openIssues, type Paper } from '../records';
import type { ReviewConfig } from '../records/docTypes';
import type { ReviewTask, RevisionTarget } from '../records/task';

export type { ReviewTask, RevisionTarget };
import { phaseForProgress, remainingForProgress } from './progress';
import { firstReviewPaper } from './firstReview';

export const localReviewMs = 12_000;
export const recheckMs = 6000;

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
    remain: '计算中',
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

export function localTask(cfg: ReviewConfig, nowMs: number): ReviewTask {
  return {
    id: `t${nowMs}`,
    paperId: '',
    kind: 'initial',
    title: cfg.fileName,
    startedAt: nowMs,
    totalMs: localReviewMs,
    pct: 0,
    phase: phaseForProgress(0),
    remain: remainingForProgress(0),
    cfg,
  };
}

export function recheckTask(paper: Paper, nowMs: number): ReviewTask {
  return {
    id: `t${nowMs}`,
    paperId: paper.id,
    kind: 'recheck',
    title: paper.title,
    startedAt: nowMs,
    totalMs: recheckMs,
    pct: 0,
    phase: '复核已改条目',
    remain: '1 分钟',
  };
}

/** Whole-number progress of a local task by the wall clock, within 0 to 100 even when the clock is set back. */
export function localProgress(task: ReviewTask, nowMs: number): number {
  return Math.max(0, Math.min(100, Math.round(((nowMs - task.startedAt) / task.totalMs) * 100)));
}

export function withProgress(task: ReviewTask, pct: number): ReviewTask {
  return { ...task, pct, phase: phaseForProgress(pct), remain: remainingForProgress(pct) };
}

/** A remote task after a status answer; a field the service left out keeps its last value. */
export function withRemoteProgress(task: ReviewTask, progress: unknown, phaseLabel: unknown): ReviewTask {
  const pct = typeof progress === 'number' && Number.isFinite(progress) ? progress : task.pct;
  return {
    ...task,
    pct,
    phase: typeof phaseLabel === 'string' ? phaseLabel : task.phase,
    remain: remainingForProgress(pct),
  };
}

/** The paper of a simulated first review: the sample review with its own copy of the issues. */
export function simulatedPaper(cfg: ReviewConfig, nowMs: number): Paper {
  return firstReviewPaper(cfg, nowMs, {
    score: 72,
    dims: defaultDims,
    issues: freshIssueSet(),
    note: `首次评审 · ${cfg.target} · 3 类报告已生成`,
    provenance: { kind: 'simulation' },
  });
}

export function addPaperFirst(papers: readonly Paper[], paper: Paper): readonly Paper[] {
  return [paper, ...papers];
}

/**
 * Appends the re-review version to the paper as it stands now, so statuses changed
 * while the re-review ran count. Every other paper stays the same record.
 */
export function appendRecheckVersion(papers: readonly Paper[], paperId: string): readonly Paper[] {
  const index = papers.findIndex((paper) => paper.id === paperId);
  if (index < 0) return papers;
  const paper = papers[index];
  const latest = latestVersion(paper);
  if (!latest) return papers;
  const next = papers.slice();
  next[index] = { ...paper, updatedAt: '刚刚', versions: [...paper.versions, deriveRecheckVersion(paper, latest)] };
  return next;
}

export function openIssueCount(paper: Paper): number {
  return openIssues(latestVersion(paper)).length;
}
