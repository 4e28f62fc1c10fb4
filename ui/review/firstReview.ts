// The paper a first review creates, whether the service or the simulation wrote it.

import type { Issue, Paper, PaperVersion, ReviewedParagraph, ScoreDimension, VersionProvenance } from '../records';
import type { ReviewConfig } from '../records/docTypes';

export interface FirstReview {
  readonly score: number;
  readonly dims: readonly ScoreDimension[];
  readonly issues: readonly Issue[];
  readonly note: string;
  readonly provenance: VersionProvenance;
  readonly paragraphs?: readonly ReviewedParagraph[];
}

/** A new paper "p{nowMs}" holding the review as its version 1, dated "刚刚"; the user's note travels with it. */
export function firstReviewPaper(cfg: ReviewConfig, nowMs: number, review: FirstReview): Paper {
  const id = `p${nowMs}`;
  const doc = cfg.doc;
  const userNote = cfg.note?.trim();
  const version: PaperVersion = {
    id: `${id}v1`,
    v: 1,
    date: '刚刚',
    score: review.score,
    dims: review.dims,
    issues: review.issues,
    mode: '初检',
    note: review.note,
    provenance: review.provenance,
    ...(review.paragraphs ? { paragraphs: review.paragraphs } : {}),
    ...(userNote ? { userNote } : {}),
    // Only the service's findings are about this file; sample issues must never be written into it.
    ...(review.provenance.kind === 'service' && doc?.docx ? { docx: doc.docx } : {}),
  };
  // The service's reading of the structure wins over the analysis's; without it (a simulation, an older
  // service) the paper keeps what the analysis read.
  const structure = review.provenance.kind === 'service' ? review.provenance.structure : undefined;
  return {
    id,
    title: cfg.fileName,
    disc: cfg.disc,
    target: cfg.target,
    type: cfg.type,
    words: doc ? doc.words : 0,
    chapters: structure ? structure.chapters : doc ? doc.chapterCount : 0,
    refCount: structure ? structure.references : doc ? doc.refCount : 0,
    updatedAt: '刚刚',
    versions: [version],
  };
}
