import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchReview, pollReview, submitReview, type ReviewStatus } from './client';
import { never, startFakeReviewService, type FakeReviewService } from './testing/fakeReviewService';
import { buildSubmission } from './submission';
import { formatPackByName, noFormatCheck } from '../records';
import { protocolErrors } from './testing/protocolSchema';
import {
  runUntil,
  sampleConfig,
  settle,
  smallAnalysis,
  testEnv,
  useFakeClock,
  type TestEnv,
} from './testing/testSupport';

let service: FakeReviewService;
let env: TestEnv;

beforeAll(async () => {
  service = await startFakeReviewService();
});
afterAll(async () => {
  await service.close();
});
beforeEach(async () => {
  await service.reset();
  env = testEnv();
  useFakeClock();
});
afterEach(() => {
  vi.useRealTimers();
  expect(service.unexpected).toEqual([]);
});

const running = (progress: number): ReviewStatus => ({ status: 'running', progress, phaseLabel: '结构诊断与评分' });

describe('submission', () => {
  it('sends the body byte for byte: keys in order, compact, Chinese as itself', async () => {
    service.answerSubmissions({ status: 201, body: { id: 'r1', etaMs: 90000 } });
    // Paragraph keys arrive in another order and with an extra field; the service must still see i, chapter, text.
    const doc = smallAnalysis({
      paragraphs: [{ text: '摘要：本文讨论算法推荐。', chapter: '前置', i: 0, extra: 1 } as never],
    });
    const answer = await submitReview(buildSubmission(sampleConfig({ doc, target: 'CSSCI' })), env);

    expect(answer).toEqual({ ok: true, value: { id: 'r1', etaMs: 90000 } });
    const [request] = service.requests;
    expect(request.method).toBe('POST');
    expect(request.path).toBe('/v1/reviews');
    expect(request.headers['content-type']).toBe('application/json');
    const expected =
      '{"docId":"短视频与“新闻”消费-321-1",' +
      '"config":{"discipline":"review-xw","baseline":"t6-cssci","reportFormat":"GB/T 7714-2015","language":"zh","target":"CSSCI",' +
      '"disciplineName":"新闻传播学","knowledgeBases":["中文期刊库"],"checks":["水平评估"]},' +
      '"assets":[{"id":"review-xw","version":"2.5.0"},{"id":"t6-cssci","version":"1.0.0"}],' +
      '"paragraphs":[{"i":0,"chapter":"前置","text":"摘要：本文讨论算法推荐。"}],' +
      '"stats":{"words":321,"chapters":1,"references":4}}';
    expect(request.body.equals(Buffer.from(expected, 'utf8'))).toBe(true);
  });

  it('sends the chosen school format pack, and no such key when format is not checked', () => {
    const chosen = buildSubmission({ ...sampleConfig(), formatPack: formatPackByName('宁夏大学学位论文格式') });
    expect(chosen.config.formatPack).toBe('format-nxu');
    expect(protocolErrors('submission', chosen)).toBe('No errors');
    const none = buildSubmission({ ...sampleConfig(), formatPack: formatPackByName(noFormatCheck) });
    expect(none.config).not.toHaveProperty('formatPack');
  });

  it('gives every submission a new idempotency key of the dx-time-random form', async () => {
    service.answerSubmissions(
      { status: 200, body: { id: 'a', etaMs: 1 } },
      { status: 200, body: { id: 'b', etaMs: 1 } },
    );
    const randoms = [0.5, 0.987654321];
    env.random = () => randoms.shift()!;
    const body = buildSubmission(sampleConfig());
    const t = Date.now().toString(36);
    await submitReview(body, env);
    vi.setSystemTime(Date.now() + 1);
    await submitReview(body, env);

    const keys = service.requests.map((r) => r.headers['idempotency-key']);
    expect(keys[0]).toBe(`dx-${t}-i`);
    expect(keys[1]).toMatch(/^dx-[0-9a-z]+-[0-9a-z]{6}$/);
    expect(keys[1]).toBe(`dx-${Date.now().toString(36)}-${(0.987654321).toString(36).slice(2, 8)}`);
    expect(new Set(keys).size).toBe(2);
  });

  it.each([
    ['a refusal with a JSON message', { status: 422, body: { message: '段落过多' } }, '段落过多'],
    ['a refusal with an empty body', { status: 500 }, 'HTTP 500'],
    ['a refusal whose message is empty', { status: 400, body: { message: '' } }, 'HTTP 400'],
    ['a refusal in plain text', { status: 503, body: 'busy' }, 'HTTP 503'],
    ['an accepted answer that is not JSON', { status: 200, body: 'ok!' }, jsonError('ok!')],
    ['an accepted answer without a review id', { status: 200, body: { etaMs: 5 } }, '评审服务应答无效'],
  ])('reports %s with the message the user reads', async (_case, reply, message) => {
    service.answerSubmissions(reply);
    const answer = await submitReview(buildSubmission(sampleConfig()), env);
    expect(answer).toMatchObject({ ok: false, message });
  });

  it('gives up on a service that accepts the submission and never answers', async () => {
    service.answerSubmissions({ status: 200, body: { id: 'x', etaMs: 1 }, wait: never });
    const pending = submitReview(buildSubmission(sampleConfig()), env);
    await service.requestCount(1);
    await settle(env, service);
    await vi.advanceTimersByTimeAsync(179_999);
    let answer: unknown;
    void pending.then((a) => (answer = a));
    await settle(env, service);
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toMatchObject({ ok: false, message: '评审超时，请稍后重试' });
  });
});

describe('status requests', () => {
  it('percent-encodes the review id and reads a refused answer as HTTP status', async () => {
    service.answerStatus('a/b c?é', { status: 404, body: { message: 'ignored' } });
    const answer = await fetchReview('a/b c?é', env, new AbortController().signal);
    expect(service.requests[0].path).toBe('/v1/reviews/a%2Fb%20c%3F%C3%A9');
    expect(service.requests[0].headers['content-type']).toBe('application/json');
    expect(answer).toEqual({ ok: false, message: 'HTTP 404' });
  });

  it('waits from the end of one answer to the next request, the waits doubling from the first', async () => {
    let release!: () => void;
    const slow = new Promise<void>((resolve) => (release = resolve));
    service.answerStatus(
      'r',
      { status: 200, body: running(10), wait: slow },
      { status: 200, body: running(20) },
      { status: 200, body: running(30) },
      { status: 200, body: running(40) },
      { status: 200, body: running(50) },
      { status: 200, body: running(60) },
      { status: 200, body: { status: 'done', progress: 100 } },
    );
    const start = Date.now();
    const polling = pollReview('r', () => undefined, env);
    await service.requestCount(1);
    await settle(env, service);
    await vi.advanceTimersByTimeAsync(1000);
    release();
    await runUntil(() => service.requests.length === 7, env, service);
    await polling;
    // 25, 50, 100, 200 ms, then never more than the longest wait.
    expect(service.requests.map((r) => r.at - start)).toEqual([0, 1025, 1075, 1175, 1375, 1725, 2075]);
  });

  it.each([
    ['at 100 per cent', running(100)],
    ['without a status', { progress: 40 }],
    ['with a status that is no text', { status: null, progress: 40 }],
  ])('keeps polling an answer %s while the job still runs', async (_case, body) => {
    service.answerStatus('r', { status: 200, body }, { status: 200, body: { status: 'canceled' } });
    const seen: ReviewStatus[] = [];
    const polling = pollReview('r', (s) => seen.push(s), env);
    await runUntil(() => seen.length === 2, env, service);
    expect(await polling).toEqual({ ok: true, value: { status: 'canceled' } });
  });

  it('returns an end that arrives after the deadline instead of timing out', async () => {
    let release!: () => void;
    const late = new Promise<void>((resolve) => (release = resolve));
    service.answerStatus('r', { status: 200, body: { status: 'done', result: { score: 1 } }, wait: late });
    const polling = pollReview('r', () => undefined, env, 350, 1000);
    await service.requestCount(1);
    await settle(env, service);
    // The wall clock passes the deadline before the time-limit timer has had its turn.
    vi.setSystemTime(Date.now() + 5000);
    release();
    expect(await polling).toMatchObject({ ok: true, value: { status: 'done' } });
  });

  it('aborts a status request still unanswered when the time limit runs out', async () => {
    service.answerStatus('r', { status: 200, body: running(5) }, { status: 200, body: running(6), wait: never });
    const start = Date.now();
    let outcome: unknown;
    void pollReview('r', () => undefined, env).then((o) => (outcome = o));
    await runUntil(() => outcome !== undefined, env, service);
    expect(outcome).toEqual(expect.objectContaining({ ok: false, message: '评审超时，请稍后重试' }));
    expect(Date.now() - start).toBe(180_000);
    expect(service.requests).toHaveLength(2);
  });
});

function jsonError(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('valid JSON');
}

describe('the credential the host hands over', () => {
  it('goes with the submission and every status request, to the address the host names', async () => {
    const handed = { url: 'http://127.0.0.1:8788', token: 'c0ffee' };
    const withHost = { ...env, connect: () => Promise.resolve({ ok: true as const, value: handed }) };
    service.answerSubmissions({ status: 202, body: { id: 'r1', etaMs: 10 } });
    service.answerStatus('r1', { status: 200, body: { status: 'done', result: { score: 1 } } });
    const submitted = await submitReview(buildSubmission(sampleConfig()), withHost);
    expect(submitted.ok).toBe(true);
    await fetchReview('r1', withHost, new AbortController().signal);
    expect(service.requests.map((r) => r.headers.authorization)).toEqual(['Bearer c0ffee', 'Bearer c0ffee']);
  });

  it('sends nothing while the host has no service, and says the service cannot be reached', async () => {
    const notReady = { ok: false as const, message: '本机评审服务尚未就绪', unreachable: true as const };
    const withHost = { ...env, connect: () => Promise.resolve(notReady) };
    expect(await submitReview(buildSubmission(sampleConfig()), withHost)).toEqual(notReady);
    expect(await fetchReview('r1', withHost, new AbortController().signal)).toEqual(notReady);
    expect(service.requests).toEqual([]);
  });
});
