/**
 * The one result of a boundary where failure is expected (an analysis, a request, a save): a value, or
 * the message the user reads.
 */
export type Result<T> = { ok: true; value: T } | Failure;

export interface Failure {
  ok: false;
  message: string;
}
