// The paper a first review creates, whether the service or the simulation wrote it.

import type { Issue, Paper, ScoreDimension } from '../records';
import type { ReviewConfig } from '../intake/docTypes';

export interface FirstReview {
  readonly score: number;
  readonly dims: readonly ScoreDimension[];
  readonly issues: readonly Issue[];
  readonly note: string;
}

/** A new paper "p{nowMs}" holding the review as its version 1, dated "刚刚". */
export function firstReviewPaper(cfg: ReviewConfig, nowMs: number, review: FirstReview): Paper {
  const id = `p${nowMs}`;
  const doc = cfg.doc;
  return {
    id,
    title: cfg.fileName,
    disc: cfg.disc,
    target: cfg.target,
    type: cfg.type,
    words: doc ? doc.words : 0,
    chapters: doc ? doc.chapterCount : 0,
    refCount: doc ? doc.refCount : 0,
    updatedAt: '刚刚',
    versions: [
      {
        id: `${id}v1`,
        v: 1,
        date: '刚刚',
        score: review.score,
        dims: review.dims,
        issues: review.issues,
        mode: '初检',
        note: review.note,
      },
    ],
  };
}
