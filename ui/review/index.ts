export { remainingFromService } from './progress';
export type { ReviewTask, RevisionTarget } from './reviewTask';
export { documentOfSimulatedPaper } from './reviewTask';
export { createReviewRunner, browserEnv, type ReviewDispatch, type ReviewEnv, type ReviewRunner } from './runner';
export { applyReviewAction, type ReviewAction, type ReviewSlice } from './reviewActions';
export {
  submitReview,
  fetchReview,
  pollReview,
  probeReviewService,
  reviewServiceUrl,
  systemClock,
  type Clock,
  type ReviewHttp,
  type ReviewStatus,
  type SubmissionAnswer,
} from './client';
export { mapReviewResult, sourceByReport } from './mapResult';
export { authorization, readHostConnection, type ConnectService, type ServiceConnection } from './connection';
export { buildSubmission, baselineByTarget, reviewAssetByDiscipline, idempotencyKey } from './submission';
