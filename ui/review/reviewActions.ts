// What review execution does to the app's state, as named actions and the pure transition each one
// makes. The runner dispatches these and never changes the state itself; the frame's reducer applies
// them with the rest of its actions.

import { appendRevisedVersion, replaceSimulatedReview, type Paper } from '../records';
import { addPaperFirst, withRemoteProgress, type ReviewTask } from './reviewTask';

/** The counts a revised version keeps of its document. */
export interface RevisedDoc {
  words: number;
  chapters: number;
  refCount: number;
}

/**
 * Every action carries the toast it says, if any; the frame shows it. Actions named for what happened,
 * so a reader of the reducer sees the review's life in order.
 */
export type ReviewAction =
  /** The analysis cannot be reviewed: nothing starts. */
  | { type: 'reviewNotStarted'; toast: string }
  /** Handed to the service: the workbench shows its card. */
  | { type: 'reviewSubmitted'; toast: string }
  /** Every start replaces the slot's task. */
  | { type: 'taskStarted'; task: ReviewTask }
  /** A status answer for the remote review; a review pushed out of the slot changes nothing. */
  | { type: 'taskProgressed'; remoteId: string; progress: unknown; phaseLabel: unknown }
  /** The remote review has ended; its card leaves the slot if it still holds it. */
  | { type: 'taskReleased'; remoteId: string }
  /**
   * The review ended without a result. Its card takes the slot only from this review, from an earlier
   * failure, or when the slot is empty: a review or re-review started since then keeps running.
   */
  | { type: 'taskFailed'; task: ReviewTask; reviewId: string | undefined; toast: string }
  /** A first review (from the service or simulated, as `byService` says) adds its paper first and opens it. */
  | { type: 'paperReviewed'; paper: Paper; toast: string; byService: boolean }
  /** The service's review takes the place of the simulated one of the same paper. */
  | { type: 'simulationReplaced'; paperId: string; reviewed: Paper; toast: string }
  /** The review of a revised document becomes the paper's next version. */
  | { type: 'revisionAppended'; paperId: string; reviewed: Paper; doc: RevisedDoc; toast: string };

/** The part of the app's state review execution changes. */
export interface ReviewSlice {
  readonly papers: readonly Paper[];
  readonly task: ReviewTask | null;
  readonly page: string;
  readonly selectedPaperId: string | null;
  /** Counts navigations, also to the page already shown: each one starts the page at its top. */
  readonly navigations: number;
}

function navigated<S extends ReviewSlice>(state: S, page: string, selectedPaperId = state.selectedPaperId): S {
  return { ...state, page, selectedPaperId, navigations: state.navigations + 1 };
}

function opened<S extends ReviewSlice>(state: S, papers: readonly Paper[], paperId: string): S {
  return navigated({ ...state, papers }, 'detail', paperId);
}

export function applyReviewAction<S extends ReviewSlice>(state: S, action: ReviewAction): S {
  switch (action.type) {
    case 'reviewNotStarted':
      return state;
    case 'reviewSubmitted':
      return navigated(state, 'workbench');
    case 'taskStarted':
      return { ...state, task: action.task };
    case 'taskProgressed': {
      const task = state.task;
      if (task?.remoteId !== action.remoteId) return state;
      return { ...state, task: withRemoteProgress(task, action.progress, action.phaseLabel) };
    }
    case 'taskReleased':
      return state.task?.remoteId === action.remoteId ? { ...state, task: null } : state;
    case 'taskFailed': {
      const prev = state.task;
      const takes =
        prev === null ||
        prev.error !== undefined ||
        (action.reviewId !== undefined && prev.remoteId === action.reviewId);
      return takes ? { ...state, task: action.task } : state;
    }
    case 'paperReviewed':
      return opened(state, addPaperFirst(state.papers, action.paper), action.paper.id);
    case 'simulationReplaced':
      return opened(state, replaceSimulatedReview(state.papers, action.paperId, action.reviewed), action.paperId);
    case 'revisionAppended':
      return opened(
        state,
        appendRevisedVersion(state.papers, action.paperId, action.reviewed, action.doc),
        action.paperId,
      );
  }
}
