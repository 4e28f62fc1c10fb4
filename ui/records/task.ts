// The one running review as the pages see it. The review runner owns its life; pages
// only read it.

import type { ReviewConfig } from './docTypes';

export interface ReviewTask {
  /** "t{start ms}" for a local task; the service's review id for a remote one. */
  readonly id: string;
  /** Present only on remote tasks, whose progress comes from the service. */
  readonly remoteId?: string;
  /** Empty for a first review. */
  readonly paperId: string;
  /** A first review, a quick re-review from the marks, or the review of a revised document of a paper. */
  readonly kind: 'initial' | 'recheck' | 'revision';
  readonly title: string;
  /** Wall clock, milliseconds since 1970. */
  readonly startedAt: number;
  readonly totalMs: number;
  readonly pct: number;
  readonly phase: string;
  /** Shown after "剩余约 ". */
  readonly remain: string;
  /** Absent on re-reviews. */
  readonly cfg?: ReviewConfig;
  /**
   * Set when a first review ended without a result: the user's message. The card then
   * stays in the slot with a retry until another start replaces it.
   */
  readonly error?: string;
}

/** The paper a review of a revised document is appended to. */
export interface RevisionTarget {
  readonly paperId: string;
  readonly title: string;
}
