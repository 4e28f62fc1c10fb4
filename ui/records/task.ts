// The one running review as the pages see it. The review runner owns its life; pages
// only read it.

import type { ReviewConfig } from './docTypes';

export interface ReviewTask {
  /** "t{start ms}" for a local task; the service's review id for a remote one. */
  readonly id: string;
  /** The service's review id; absent only on a failure that never reached the service. */
  readonly remoteId?: string;
  /** Empty for a first review. */
  readonly paperId: string;
  /** A first review, or a review appended to a paper (its revised document, or the service's review of a simulated one). */
  readonly kind: 'initial' | 'revision';
  readonly title: string;
  /** Wall clock, milliseconds since 1970. */
  readonly startedAt: number;
  /** The service's estimate of the whole review (`etaMs`). */
  readonly totalMs: number;
  /** The service's progress, 0 to 100. */
  readonly pct: number;
  /** The service's phase label, as it comes. */
  readonly phase: string;
  /** Shown after "剩余约 "; empty when the service gave no estimate. */
  readonly remain: string;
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
  /** The paper holds only a simulated result: the service's review takes its place instead of following it. */
  readonly replacesSimulation?: true;
}
