/**
 * The one result of a boundary where failure is expected (an analysis, a request, a save): a value, or
 * the message the user reads. A boundary whose failures say more (where they came from) names its own
 * failure type.
 */
export type Result<T, F extends Failure = Failure> = { ok: true; value: T } | F;

export interface Failure {
  ok: false;
  message: string;
}
