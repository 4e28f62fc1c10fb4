import type { Failure as ResultFailure, Result } from '../records';

/**
 * A failure at the review service's boundary, which also says where it came from: `unreachable` marks a
 * failure to reach the service at all (no connection, or no answer within the time limit), as opposed to
 * an answer the service gave.
 */
export interface Failure extends ResultFailure {
  cause?: unknown;
  unreachable?: true;
}

export function succeed<T>(value: T): Result<T, Failure> {
  return { ok: true, value };
}

export function fail(message: string, cause?: unknown): Failure {
  return cause === undefined ? { ok: false, message } : { ok: false, message, cause };
}

export function unreachable(message: string, cause?: unknown): Failure {
  return { ...fail(message, cause), unreachable: true };
}
