// Review execution: starting a remote review with its fallback, the local simulation,
// the review of a revised document, and the service's review of a paper that was only
// simulated. It changes nothing itself: it dispatches named actions (reviewActions.ts)
// to the app's store, which applies each to the state of that moment, so reviews
// finishing in the background never overwrite each other.

import { formatNumber, versionStructure, type Paper, type Result } from '../records';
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
import { fail, succeed, type Failure } from './outcome';
import { failedTask, remoteTask, simulatedPaper, type RevisionTarget } from './reviewTask';
import type { ReviewAction } from './reviewActions';
import { buildSubmission } from './submission';

/** Where the runner's actions go: the app's store. */
export interface ReviewDispatch {
  dispatch(action: ReviewAction): void;
}

export interface ReviewEnv extends ReviewHttp {
  console: Pick<Console, 'error'>;
  /** The desktop's notification for a review that ends while the user looks elsewhere; unset, none. */
  notifyDesktop?(title: string, body: string): void;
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

/**
 * User Timing marks of a remote review's steps (submitted, accepted, each status answer, the result in hand,
 * the paper handed to the store), for tools that watch the page; an engine without marks loses nothing.
 */
export const reviewMarks = {
  submit: 'inkwren:review-submit',
  accepted: 'inkwren:review-accepted',
  status: 'inkwren:review-status',
  result: 'inkwren:review-result',
  shown: 'inkwren:review-shown',
} as const;

function mark(name: string): void {
  try {
    performance.mark(name);
  } catch {
    // Nothing to record.
  }
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createReviewRunner(store: ReviewDispatch, env: ReviewEnv = browserEnv): ReviewRunner {
  const now = () => env.clock.now();
  const dispatch = (action: ReviewAction) => store.dispatch(action);
  const notify = (title: string, body: string) => env.notifyDesktop?.(title, body);
  let lastPaperStamp = 0;

  // Two reviews may finish within the same millisecond; their papers still need distinct ids.
  function paperStamp(): number {
    lastPaperStamp = Math.max(now(), lastPaperStamp + 1);
    return lastPaperStamp;
  }

  function startLocalSimulation(cfg: ReviewConfig, reason?: string): void {
    const paper = simulatedPaper(cfg, paperStamp());
    const made = '已生成模拟结果：示例问题，不是对本文的评审';
    dispatch({ type: 'paperReviewed', paper, toast: reason ? `${reason}，${made}` : made, byService: false });
  }

  /**
   * Submits, follows and maps a remote review; `accepted` learns the review id once the
   * service has taken the submission, so a failure can take over its card.
   */
  async function followRemote(
    cfg: ReviewConfig,
    accepted: (reviewId: string) => void,
    target: RevisionTarget | undefined,
  ): Promise<Result<void, Failure>> {
    mark(reviewMarks.submit);
    const submitted = await submitReview(buildSubmission(cfg), env);
    if (!submitted.ok) return submitted;
    mark(reviewMarks.accepted);
    const reviewId = submitted.value.id;
    accepted(reviewId);
    dispatch({ type: 'taskStarted', task: remoteTask(reviewId, submitted.value.etaMs, cfg, now(), target) });

    const onStatus = (status: ReviewStatus) => {
      mark(reviewMarks.status);
      dispatch({
        type: 'taskProgressed',
        remoteId: reviewId,
        progress: status.progress,
        phaseLabel: status.phaseLabel,
      });
    };
    // A review that ended while the submission was answered needs no status request; any other is
    // followed, also once pushed out of the slot, though no longer shown.
    const ended = submitted.value.ended;
    if (ended) onStatus(ended);
    const final = ended ? succeed(ended) : await pollReview(reviewId, onStatus, env);
    if (!final.ok) return final;
    mark(reviewMarks.result);
    const { status, result } = final.value;
    if (status !== 'done' || result === undefined || result === null) return fail(failureText(final.value));

    const mapped = mapReviewResult(result, cfg, paperStamp());
    if (!mapped.ok) return mapped;
    if (target) finishRevision(target, mapped.value, cfg);
    else finishFirstReview(mapped.value, cfg);
    mark(reviewMarks.shown);
    dispatch({ type: 'taskReleased', remoteId: reviewId });
    return succeed(undefined);
  }

  function finishFirstReview(paper: Paper, cfg: ReviewConfig): void {
    const version = paper.versions[0];
    dispatch({
      type: 'paperReviewed',
      byService: true,
      paper,
      toast: `评审完成：${formatNumber(version.score)} 分 · ${version.issues.length} 条问题`,
    });
    notify('inkwren 评审完成', `${cfg.fileName} · ${formatNumber(version.score)} 分`);
  }

  function finishRevision(target: RevisionTarget, reviewed: Paper, cfg: ReviewConfig): void {
    // The service's reading of the structure, when it reported one; else the analysis's.
    const structure = versionStructure(reviewed.versions[0]);
    const doc = {
      words: cfg.doc.words,
      chapters: structure ? structure.chapters : cfg.doc.chapterCount,
      refCount: structure ? structure.references : cfg.doc.refCount,
    };
    if (target.replacesSimulation) {
      const version = reviewed.versions[0];
      dispatch({
        type: 'simulationReplaced',
        paperId: target.paperId,
        reviewed,
        toast: `评审完成：${formatNumber(version.score)} 分 · ${version.issues.length} 条问题`,
      });
      notify('inkwren 评审完成', `${target.title} · ${formatNumber(version.score)} 分`);
      return;
    }
    const score = formatNumber(reviewed.versions[0].score);
    dispatch({
      type: 'revisionAppended',
      paperId: target.paperId,
      reviewed,
      doc,
      toast: `复审完成：${score} 分，可看版本对比`,
    });
    notify('inkwren 复审完成', `${target.title} · ${score} 分`);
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
      if (reviewId !== undefined) dispatch({ type: 'taskReleased', remoteId: reviewId });
      startLocalSimulation(cfg, message);
      return;
    }
    dispatch({
      type: 'taskFailed',
      task: failedTask(cfg, message, reviewId, now(), target),
      reviewId,
      toast: `评审失败：${message}`,
    });
  }

  async function runRemote(cfg: ReviewConfig, target?: RevisionTarget): Promise<void> {
    const doc = cfg.doc;
    if (!doc || !Array.isArray(doc.paragraphs) || doc.paragraphs.length === 0) {
      dispatch({ type: 'reviewNotStarted', toast: '解析结果缺少段落，请重新上传' });
      return;
    }
    dispatch({
      type: 'reviewSubmitted',
      toast: target?.replacesSimulation
        ? `已提交评审服务：${target.title}`
        : target
          ? `已提交修改稿，正在复审：${target.title}`
          : '已提交，正在排队',
    });
    notify(
      target ? 'inkwren 已提交复审' : 'inkwren 已提交评审',
      `${target ? target.title : cfg.fileName} · 完成后通知你`,
    );
    let reviewId: string | undefined;
    let outcome: Result<void, Failure>;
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
