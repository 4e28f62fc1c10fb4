// The review service protocol: submit a review, then poll its status until it ends.
// Clock and fetch come in as parameters so the whole exchange runs under fake timers.

import { addressOf, connectionMessage, type Result } from '../records';
import {
  authorization,
  fixedConnection,
  reviewServiceUrl,
  type ConnectService,
  type ServiceConnection,
} from './connection';
import { fail, succeed, unreachable, type Failure } from './outcome';
import { idempotencyKey, type SubmissionBody } from './submission';

/** The service's own address has nothing to do with the asset service setting. */
export { reviewServiceUrl };

/** The longest wait between two status requests. */
export const pollIntervalMs = 350;
/**
 * The first wait; each next one doubles up to `pollIntervalMs`. Most reviews end within half a
 * second: short waits at first see the end soon after it comes, and a long review is still asked
 * only every `pollIntervalMs`.
 */
export const firstPollGapMs = 25;
export const reviewTimeLimitMs = 180_000;
export const timeoutMessage = '评审超时，请稍后重试';
export const unreachableMessage = connectionMessage(addressOf(reviewServiceUrl), '请确认评审服务已启动');
export const badAnswerMessage = '评审服务应答无效';

export interface Clock {
  /** Milliseconds since 1970. */
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

// Looked up on every call, so fake timers installed after import still apply.
export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ReviewHttp {
  fetch: typeof fetch;
  clock: Clock;
  random: () => number;
  /** Where the service is and its credential; the fixed address without one when absent. */
  connect?: ConnectService;
}

/**
 * Asked before every request: a service the host started again may listen elsewhere. Without a
 * host to ask, nothing is awaited, so the request starts in the same turn.
 */
function connectionOf(
  http: ReviewHttp,
): Result<ServiceConnection, Failure> | Promise<Result<ServiceConnection, Failure>> {
  return http.connect ? http.connect() : succeed(fixedConnection);
}

export interface SubmissionAnswer {
  id: string;
  etaMs: number;
  /**
   * The job's end when it came with the answer: the service waits a moment for a short review and answers
   * with its status answer (result or error), so there is nothing left to ask.
   */
  ended?: ReviewStatus;
}

/** The fields of a status answer the application reads; everything else is ignored. */
export interface ReviewStatus {
  status: string;
  progress?: unknown;
  phaseLabel?: unknown;
  result?: unknown;
  error?: { message?: unknown } | null;
}

const terminalStatuses = new Set(['done', 'failed', 'canceled']);

export function isTerminal(status: ReviewStatus): boolean {
  return terminalStatuses.has(status.status);
}

/**
 * A time limit as an abort signal. The service may accept a connection and never
 * answer; without this the review would wait forever instead of falling back.
 */
function deadlineSignal(clock: Clock, ms: number): { signal: AbortSignal; release(): void } {
  const controller = new AbortController();
  const handle = clock.setTimeout(() => controller.abort(), ms);
  return { signal: controller.signal, release: () => clock.clearTimeout(handle) };
}

type Answer = { ok: true; response: Response; text?: string } | Failure;

// A connection that fails or an answer that does not come in time: the service is out of reach.
function requestFailure(error: unknown, signal: AbortSignal): Failure {
  return signal.aborted ? unreachable(timeoutMessage, error) : unreachable(unreachableMessage, error);
}

/** Sends one request and reads its body, unless the answer is refused and `readRefused` is false. */
async function exchange(
  http: ReviewHttp,
  url: string,
  init: RequestInit,
  signal: AbortSignal,
  readRefused: boolean,
): Promise<Answer> {
  // Time ran out between requests: the service answered all it was asked, the job is what is late.
  if (signal.aborted) return fail(timeoutMessage);
  let response: Response;
  try {
    response = await http.fetch(url, { ...init, signal });
  } catch (error) {
    return requestFailure(error, signal);
  }
  if (!response.ok && !readRefused) return { ok: true, response };
  try {
    return { ok: true, response, text: await response.text() };
  } catch (error) {
    return requestFailure(error, signal);
  }
}

function parseJson(text: string): Result<unknown, Failure> {
  try {
    return succeed(JSON.parse(text) as unknown);
  } catch (error) {
    return fail(error instanceof Error ? error.message : String(error), error);
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function refusedSubmissionMessage(status: number, text: string): string {
  const body = parseJson(text);
  if (body.ok && isObject(body.value) && typeof body.value.message === 'string' && body.value.message !== '') {
    return body.value.message;
  }
  return `HTTP ${status}`;
}

/**
 * POST /v1/reviews. The body goes out as compact JSON with non-ASCII text as itself;
 * the whole exchange, body included, must finish within `timeLimitMs` of the start.
 */
export async function submitReview(
  body: SubmissionBody,
  http: ReviewHttp,
  timeLimitMs: number = reviewTimeLimitMs,
): Promise<Result<SubmissionAnswer, Failure>> {
  const limit = deadlineSignal(http.clock, timeLimitMs);
  try {
    const pending = connectionOf(http);
    const connection = pending instanceof Promise ? await pending : pending;
    if (!connection.ok) return connection;
    const answer = await exchange(
      http,
      `${connection.value.url}/v1/reviews`,
      {
        method: 'POST',
        headers: {
          'Content-Type': 'application/json',
          'Idempotency-Key': idempotencyKey(http.clock.now(), http.random()),
          ...authorization(connection.value),
        },
        body: JSON.stringify(body),
      },
      limit.signal,
      true,
    );
    if (!answer.ok) return answer;
    const text = answer.text ?? '';
    if (!answer.response.ok) return fail(refusedSubmissionMessage(answer.response.status, text));
    const parsed = parseJson(text);
    if (!parsed.ok) return parsed;
    const value = parsed.value;
    if (!isObject(value) || typeof value.id !== 'string' || value.id === '') return fail(badAnswerMessage);
    const answerValue: SubmissionAnswer = { id: value.id, etaMs: typeof value.etaMs === 'number' ? value.etaMs : 0 };
    const status = typeof value.status === 'string' ? value.status : '';
    if (isTerminal({ status })) answerValue.ended = { ...value, status } as ReviewStatus;
    return succeed(answerValue);
  } finally {
    limit.release();
  }
}

/** GET /v1/reviews/{id}; `signal` carries the review's time limit. */
export async function fetchReview(
  id: string,
  http: ReviewHttp,
  signal: AbortSignal,
): Promise<Result<ReviewStatus, Failure>> {
  const pending = connectionOf(http);
  const connection = pending instanceof Promise ? await pending : pending;
  if (!connection.ok) return connection;
  const answer = await exchange(
    http,
    `${connection.value.url}/v1/reviews/${encodeURIComponent(id)}`,
    { method: 'GET', headers: { 'Content-Type': 'application/json', ...authorization(connection.value) } },
    signal,
    false,
  );
  if (!answer.ok) return answer;
  if (!answer.response.ok) return fail(`HTTP ${answer.response.status}`);
  const parsed = parseJson(answer.text ?? '');
  if (!parsed.ok) return parsed;
  const value = parsed.value;
  if (!isObject(value)) return fail(badAnswerMessage);
  // Only the three end states are named; an answer without a status text is a job still under way.
  const status = typeof value.status === 'string' ? value.status : '';
  return succeed({ ...value, status } as ReviewStatus);
}

function sleep(clock: Clock, ms: number): Promise<void> {
  return new Promise((resolve) => clock.setTimeout(resolve, ms));
}

/** The wait after the `n`-th status answer (from 0): doubling from `firstPollGapMs` up to `longestMs`. */
export function pollGapMs(n: number, longestMs: number = pollIntervalMs): number {
  return Math.min(longestMs, firstPollGapMs * 2 ** Math.min(n, 16));
}

/**
 * Follows a review until the service reports an end. The wait runs from one answer to
 * the next request, growing from `firstPollGapMs` to `intervalMs` (see `pollGapMs`);
 * a failed request ends the polling without retry. A
 * request still unanswered when the time limit runs out is aborted, and none is
 * sent after it.
 */
export async function pollReview(
  id: string,
  onStatus: (status: ReviewStatus) => void,
  http: ReviewHttp,
  intervalMs: number = pollIntervalMs,
  timeLimitMs: number = reviewTimeLimitMs,
): Promise<Result<ReviewStatus, Failure>> {
  const deadline = http.clock.now() + timeLimitMs;
  const limit = deadlineSignal(http.clock, timeLimitMs);
  try {
    for (let n = 0; ; n++) {
      const answer = await fetchReview(id, http, limit.signal);
      if (!answer.ok) return answer;
      onStatus(answer.value);
      // An end is taken even when it arrives after the deadline.
      if (isTerminal(answer.value)) return answer;
      if (http.clock.now() > deadline) return fail(timeoutMessage);
      await sleep(http.clock, pollGapMs(n, intervalMs));
    }
  } finally {
    limit.release();
  }
}

export const healthTimeLimitMs = 1500;

/**
 * Whether the review service answers its health check now. Only the estimate shown
 * before a review depends on it; the review itself finds out on its own.
 */
export async function probeReviewService(http: ReviewHttp, timeLimitMs: number = healthTimeLimitMs): Promise<boolean> {
  const limit = deadlineSignal(http.clock, timeLimitMs);
  try {
    const pending = connectionOf(http);
    const connection = pending instanceof Promise ? await pending : pending;
    if (!connection.ok) return false;
    const answer = await exchange(
      http,
      `${connection.value.url}/v1/health`,
      { method: 'GET', headers: authorization(connection.value) },
      limit.signal,
      false,
    );
    return answer.ok && answer.response.ok;
  } finally {
    limit.release();
  }
}
