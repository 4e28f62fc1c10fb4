// Review execution as the frame sees it: starting a remote review with its fallback,
// the local simulation, the review of a revised document, and the service's review of
// a paper that was only simulated.
// The frame hands in its operations; every change goes through a functional updater
// so that reviews finishing in the background never overwrite each other.

import { appendRevisedVersion, formatNumber, replaceSimulatedReview, type Paper } from '../records';
import type { ReviewConfig } from '../records/docTypes';
import {
  pollReview,
  submitReview,
  systemClock,
  unreachableMessage,
  type ReviewHttp,
  type ReviewStatus,
} from './client';
import { readHostConnection } from './connection';
import { mapReviewResult } from './mapResult';
import { fail, succeed, type Failure, type Outcome } from './outcome';
import {
  addPaperFirst,
  failedTask,
  remoteTask,
  simulatedPaper,
  withRemoteProgress,
  type ReviewTask,
  type RevisionTarget,
} from './reviewTask';
import { buildSubmission } from './submission';

/** What the frame offers review execution. */
export interface FrameOps {
  setPapers(update: (prev: readonly Paper[]) => readonly Paper[]): void;
  setTask(update: (prev: ReviewTask | null) => ReviewTask | null): void;
  /** The latest-task reference: what the slot holds at this moment. */
  latestTask(): ReviewTask | null;
  selectPaper(paperId: string): void;
  navigate(page: 'workbench' | 'detail'): void;
  showToast(text: string): void;
  notifyDesktop(title: string, body: string): void;
  /** The review service's review of the paper has just been added to it; never said of a simulated result. */
  reviewed?(paperId: string): void;
}

export interface ReviewEnv extends ReviewHttp {
  console: Pick<Console, 'error'>;
}

export const browserEnv: ReviewEnv = {
  fetch: (input, init) => fetch(input, init),
  connect: () => readHostConnection((input, init) => fetch(input, init)),
  clock: systemClock,
  random: () => Math.random(),
  console,
};

export interface ReviewRunner {
  /** Resolves once the review has ended: its paper added, its failure shown, or the fallback started. */
  startReview(cfg: ReviewConfig): Promise<void>;
  /** Adds the simulated paper at once: a simulation has no progress to follow. */
  startLocalSimulation(cfg: ReviewConfig): void;
  /**
   * Reviews the revised document of a paper with the service and appends the review to
   * that paper. Resolves once it has ended: the version appended or the failure shown.
   */
  startRevision(target: RevisionTarget, cfg: ReviewConfig): Promise<void>;
}

function failureText(status: ReviewStatus): string {
  const message = status.error?.message;
  return typeof message === 'string' && message !== '' ? message : '评审失败';
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createReviewRunner(frame: FrameOps, env: ReviewEnv = browserEnv): ReviewRunner {
  const now = () => env.clock.now();
  let lastPaperStamp = 0;

  // Two reviews may finish within the same millisecond; their papers still need distinct ids.
  function paperStamp(): number {
    lastPaperStamp = Math.max(now(), lastPaperStamp + 1);
    return lastPaperStamp;
  }

  /** Every start replaces the slot's task. */
  function occupy(task: ReviewTask): void {
    frame.setTask(() => task);
  }

  function releaseSlot(isMine: (task: ReviewTask) => boolean): void {
    frame.setTask((prev) => (prev && isMine(prev) ? null : prev));
  }

  function openPaper(paperId: string): void {
    frame.selectPaper(paperId);
    frame.navigate('detail');
  }

  function startLocalSimulation(cfg: ReviewConfig, reason?: string): void {
    const paper = simulatedPaper(cfg, paperStamp());
    frame.setPapers((prev) => addPaperFirst(prev, paper));
    openPaper(paper.id);
    const made = '已生成模拟结果：示例问题，不是对本文的评审';
    frame.showToast(reason ? `${reason}，${made}` : made);
  }

  /**
   * Submits, follows and maps a remote review; `accepted` learns the review id once the
   * service has taken the submission, so a failure can take over its card.
   */
  async function followRemote(
    cfg: ReviewConfig,
    accepted: (reviewId: string) => void,
    target: RevisionTarget | undefined,
  ): Promise<Outcome<void>> {
    const submitted = await submitReview(buildSubmission(cfg), env);
    if (!submitted.ok) return submitted;
    const reviewId = submitted.value.id;
    accepted(reviewId);
    occupy(remoteTask(reviewId, submitted.value.etaMs, cfg, now(), target));

    // A review pushed out of the slot is still followed, but no longer shown.
    const isMine = (task: ReviewTask) => task.remoteId === reviewId;
    const final = await pollReview(
      reviewId,
      (status) =>
        frame.setTask((prev) =>
          prev && isMine(prev) ? withRemoteProgress(prev, status.progress, status.phaseLabel) : prev,
        ),
      env,
    );
    if (!final.ok) return final;
    const { status, result } = final.value;
    if (status !== 'done' || result === undefined || result === null) return fail(failureText(final.value));

    const mapped = mapReviewResult(result, cfg, paperStamp());
    if (!mapped.ok) return mapped;
    if (target) finishRevision(target, mapped.value, cfg);
    else finishFirstReview(mapped.value, cfg);
    releaseSlot(isMine);
    return succeed(undefined);
  }

  function finishFirstReview(paper: Paper, cfg: ReviewConfig): void {
    const version = paper.versions[0];
    frame.setPapers((prev) => addPaperFirst(prev, paper));
    openPaper(paper.id);
    frame.showToast(`评审完成：${formatNumber(version.score)} 分 · ${version.issues.length} 条问题`);
    frame.notifyDesktop('inkwren 评审完成', `${cfg.fileName} · ${formatNumber(version.score)} 分`);
    frame.reviewed?.(paper.id);
  }

  function finishRevision(target: RevisionTarget, reviewed: Paper, cfg: ReviewConfig): void {
    const doc = { words: cfg.doc.words, chapters: cfg.doc.chapterCount, refCount: cfg.doc.refCount };
    if (target.replacesSimulation) {
      const version = reviewed.versions[0];
      frame.setPapers((prev) => replaceSimulatedReview(prev, target.paperId, reviewed));
      openPaper(target.paperId);
      frame.showToast(`评审完成：${formatNumber(version.score)} 分 · ${version.issues.length} 条问题`);
      frame.notifyDesktop('inkwren 评审完成', `${target.title} · ${formatNumber(version.score)} 分`);
      frame.reviewed?.(target.paperId);
      return;
    }
    frame.setPapers((prev) => appendRevisedVersion(prev, target.paperId, reviewed, doc));
    openPaper(target.paperId);
    const score = formatNumber(reviewed.versions[0].score);
    frame.showToast(`复审完成：${score} 分，可看版本对比`);
    frame.notifyDesktop('inkwren 复审完成', `${target.title} · ${score} 分`);
    frame.reviewed?.(target.paperId);
  }

  /**
   * The one place a remote failure ends. Only a service out of reach falls back to the
   * local simulation, whose result says it is a sample. Anything the service answered
   * (a refusal, a failed or canceled job, a result that cannot be read) ends the review
   * with its message and a retry on the workbench card, and adds no paper.
   */
  function endRemote(cfg: ReviewConfig, failure: Failure, reviewId: string | undefined, target?: RevisionTarget): void {
    const error = new Error(failure.message, failure.cause === undefined ? undefined : { cause: failure.cause });
    env.console.error('[review] remote failed:', error);
    const message = failure.message || unreachableMessage;
    // Sample issues say nothing about a revision: without the service there is no re-review of the document.
    if (failure.unreachable && !target) {
      // The service went away during the review: its card gives way to the simulated paper.
      if (reviewId !== undefined) releaseSlot((held) => held.remoteId === reviewId);
      startLocalSimulation(cfg, message);
      return;
    }
    frame.showToast(`评审失败：${message}`);
    // The card takes the slot only from this review, from an earlier failure, or when the slot is empty:
    // a review or re-review started since then keeps running.
    const failed = failedTask(cfg, message, reviewId, now(), target);
    frame.setTask((prev) =>
      prev === null || prev.error !== undefined || (reviewId !== undefined && prev.remoteId === reviewId)
        ? failed
        : prev,
    );
  }

  async function runRemote(cfg: ReviewConfig, target?: RevisionTarget): Promise<void> {
    const doc = cfg.doc;
    if (!doc || !Array.isArray(doc.paragraphs) || doc.paragraphs.length === 0) {
      frame.showToast('解析结果缺少段落，请重新上传');
      return;
    }
    frame.navigate('workbench');
    frame.showToast(
      target?.replacesSimulation
        ? `已提交评审服务：${target.title}`
        : target
          ? `已提交修改稿，正在复审：${target.title}`
          : '已提交，正在排队',
    );
    frame.notifyDesktop(
      target ? 'inkwren 已提交复审' : 'inkwren 已提交评审',
      `${target ? target.title : cfg.fileName} · 完成后通知你`,
    );
    let reviewId: string | undefined;
    let outcome: Outcome<void>;
    try {
      outcome = await followRemote(cfg, (id) => (reviewId = id), target);
    } catch (error) {
      outcome = fail(errorMessage(error), error);
    }
    if (!outcome.ok) endRemote(cfg, outcome, reviewId, target);
  }

  return {
    startReview: (cfg) => runRemote(cfg),
    startLocalSimulation: (cfg) => startLocalSimulation(cfg),
    startRevision: (target, cfg) => runRemote(cfg, target),
  };
}
