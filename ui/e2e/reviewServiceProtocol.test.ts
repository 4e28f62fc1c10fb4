/**
 * The app's review client against the real review service: a thesis analysed by the app's own analysis
 * (in Chromium, which has the XML parser), submitted, followed and turned into a paper; the refusals the
 * client must pass on; idempotent replays; and which pages may read the service's answers.
 * The service runs on a port of its own; the client's fetch seam aims the fixed address at it.
 */
import { mkdtempSync } from 'node:fs';
import { request as httpRequest, type IncomingHttpHeaders } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startIntakeLab } from './intakeLab';
import { startReviewService, type ReviewServiceProcess } from './reviewServiceProcess';
import { longSentence, thesisChapter, thesisDocx, thesisTexts, thesisTitle } from './thesisDocx';
import { createReviewPacksClient } from '../assets/reviewPacks';
import {
  fetchReview,
  pollReview,
  probeReviewService,
  reviewServiceUrl,
  submitReview,
  systemClock,
  type ReviewHttp,
  type ReviewStatus,
} from '../review/client';
import { mapReviewResult } from '../review/mapResult';
import { createReviewRunner } from '../review/runner';
import { buildSubmission, type SubmissionBody } from '../review/submission';
import { fakeFrame } from '../review/testing/testSupport';
import { protocolErrors } from '../review/testing/protocolSchema';
import { buildReviewConfig, initialChoices } from '../intake/newReviewModel';
import type { DocAnalysis, ReviewConfig } from '../records/docTypes';

let service: ReviewServiceProcess;
let doc: DocAnalysis;

beforeAll(async () => {
  // No packs installed by the user: the shipped ones are in use.
  const userPacks = mkdtempSync(join(tmpdir(), 'duskfern-user-packs-'));
  const [started, lab] = await Promise.all([
    // The pages below are named as allowed: with a credential the service answers no other page.
    startReviewService(0, undefined, [
      '--user-packs',
      userPacks,
      '--allow-origin',
      'http://localhost:*',
      '--allow-origin',
      'https://[::1]:*',
    ]),
    startIntakeLab(),
  ]);
  service = started;
  try {
    const { result } = await lab.analyze('论文.docx', await thesisDocx());
    if (!result.ok) throw new Error(`analysis failed: ${result.message}`);
    doc = result.value;
  } finally {
    await lab.close();
  }
});
afterAll(async () => {
  await service?.stop();
});

/** The app's review transport with its fixed address pointed at this file's service. */
function serviceHttp(overrides: Partial<ReviewHttp> = {}): ReviewHttp {
  return {
    fetch: (input, init) => fetch(String(input).replace(reviewServiceUrl, service.url), init),
    connect: () => Promise.resolve({ ok: true, value: { url: reviewServiceUrl, token: service.token } }),
    clock: systemClock,
    random: () => Math.random(),
    ...overrides,
  };
}

function config(target = initialChoices.target): ReviewConfig {
  return buildReviewConfig({ ...initialChoices, target }, doc);
}

interface RawAnswer {
  status: number;
  headers: IncomingHttpHeaders;
  text: string;
}

/** One request with exactly the given headers, as a page of another origin or host would send it. */
function raw(method: string, path: string, options: { headers?: Record<string, string>; body?: string } = {}) {
  return new Promise<RawAnswer>((resolve, reject) => {
    const req = httpRequest(
      {
        host: '127.0.0.1',
        port: service.port,
        method,
        path,
        // With the app's credential, so each refusal below is for what it tests.
        headers: { Authorization: `Bearer ${service.token}`, ...options.headers },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk: string) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text }));
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    req.end(options.body);
  });
}

function postJson(body: string, headers: Record<string, string> = {}): Promise<RawAnswer> {
  return raw('POST', '/v1/reviews', { headers: { 'Content-Type': 'application/json', ...headers }, body });
}

interface RawIssue {
  location: { chapter: string; paragraph: number; quote: string };
  evidence: { rule: string };
}

describe('a thesis analysed by the app, reviewed by the real service', () => {
  it('reads the thesis the way the review needs it: every paragraph, the long sentence under its chapter', () => {
    expect(doc.paragraphs.map((p) => p.text)).toEqual(thesisTexts);
    expect(doc.paragraphs.find((p) => p.text.includes(longSentence))?.chapter).toBe(thesisChapter);
    expect(doc.title).toBe(thesisTitle);
  });

  it.each(['CSSCI', '硕士'])(
    'turns the service result for target %s into a paper quoting the long sentence where it stands',
    async (target) => {
      const cfg = config(target);
      const http = serviceHttp();
      const submitted = await submitReview(buildSubmission(cfg), http);
      if (!submitted.ok) throw new Error(`submission refused: ${submitted.message}`);

      const seen: ReviewStatus[] = [];
      const final = await pollReview(submitted.value.id, (status) => seen.push(status), http);
      if (!final.ok) throw new Error(`polling failed: ${final.message}`);
      expect(final.value.status).toBe('done');
      // The progress the task card shows never runs backwards and ends full.
      const progress = seen.map((s) => s.progress as number);
      expect(progress).toEqual([...progress].sort((a, b) => a - b));
      expect(progress.at(-1)).toBe(100);
      expect(seen.every((s) => typeof s.phaseLabel === 'string' && s.phaseLabel !== '')).toBe(true);

      const mapped = mapReviewResult(final.value.result, cfg, Date.now());
      if (!mapped.ok) throw new Error(`result not mapped: ${mapped.message}`);
      const paper = mapped.value;
      const result = final.value.result as { score: number; issues: RawIssue[] };
      const version = paper.versions[0];
      expect(paper.title).toBe(thesisTitle);
      expect(version.score).toBe(result.score);
      expect(version.score).toBeGreaterThanOrEqual(0);
      expect(version.score).toBeLessThanOrEqual(100);
      expect(version.issues).toHaveLength(result.issues.length);
      expect(version.note).toContain(target);

      expect(version.issues.find((issue) => issue.quote === longSentence)).toMatchObject({
        chapter: thesisChapter,
        source: '结构润色',
        status: 'open',
      });
      // Paragraph numbers skip the empty paragraph; the service must point at the app's numbers, not positions.
      const where = new Map(doc.paragraphs.map((p) => [p.i, p]));
      const longParagraph = doc.paragraphs.find((p) => p.text.includes(longSentence))!;
      expect(result.issues.find((issue) => issue.location.quote === longSentence)?.location.paragraph).toBe(
        longParagraph.i,
      );
      for (const issue of result.issues) {
        expect(where.get(issue.location.paragraph)?.chapter, issue.evidence.rule).toBe(issue.location.chapter);
      }
    },
  );

  it('lets the review runner open the service paper without ever falling back to the local simulation', async () => {
    const { state, ops } = fakeFrame();
    const consoleError = vi.fn();
    const runner = createReviewRunner(ops, { ...serviceHttp(), console: { error: consoleError } });
    await runner.startReview(config());

    expect(consoleError).not.toHaveBeenCalled();
    expect(state.toasts.filter((t) => t.includes('本地模拟'))).toEqual([]);
    const paper = state.papers[0];
    expect(paper.title).toBe(thesisTitle);
    expect([state.page, state.selected, state.task]).toEqual(['detail', paper.id, null]);
    const version = paper.versions[0];
    expect(state.toasts.at(-1)).toBe(`评审完成：${version.score} 分 · ${version.issues.length} 条问题`);
  });
});

describe('what the app chose reaches the review', () => {
  it('finds the term group of the chosen discipline and keeps band, notices, dimensions, paragraphs and rule counts', async () => {
    const cfg = buildReviewConfig(
      { ...initialChoices, disc: '新闻传播学', kb: ['中文期刊库'], skills: ['水平评估', 'AI 生成检测'] },
      doc,
      '导师要求本周五前改完',
    );
    const { state, ops } = fakeFrame();
    const runner = createReviewRunner(ops, { ...serviceHttp(), console: { error: vi.fn() } });
    await runner.startReview(cfg);

    const version = state.papers[0].versions[0];
    const term = version.issues.find((issue) => issue.title.includes('推荐算法') && issue.title.includes('算法推荐'));
    expect(term, version.issues.map((issue) => issue.title).join('\n')).toMatchObject({ dimension: '理论框架' });
    expect(term!.paragraph).toBeTypeOf('number');
    expect(version.paragraphs?.some((p) => p.i === term!.paragraph && p.text.includes(term!.quote))).toBe(true);
    expect(version.userNote).toBe('导师要求本周五前改完');
    if (version.provenance?.kind !== 'service') throw new Error('not a service version');
    expect(version.provenance.bandLabel).toMatch(/（CSSCI）$/);
    // The review, then every pack it used (the shipped ones here), then the baseline.
    const packs = version.provenance.packs;
    expect(packs[0]).toEqual({ id: 'review-xw', version: '2.5.0' });
    expect(packs[packs.length - 1]).toEqual({ id: 't6-cssci', version: '1.0.0' });
    expect(packs).toEqual(
      expect.arrayContaining([
        { id: 'skill-xw-cssci', version: '2.4.1' },
        { id: 'type-survey', version: '1.8.2' },
        { id: 'norm-gbt7714', version: '2.1.1' },
        { id: 'kb-sh', version: '2.8.0' },
        { id: 'kb-xw', version: '3.2.4' },
        { id: 'skill-format', version: '1.0.0' },
      ]),
    );
    // No school's format was chosen, so no school format pack was read.
    expect(packs.filter((p) => p.id.startsWith('format-'))).toEqual([]);
    expect(version.provenance.ruleCounts.find((c) => c.rule === '长句')).toMatchObject({ found: 1, listed: 1 });
    expect(version.provenance.notices).toEqual(
      expect.arrayContaining([
        '未做知识库比对（中文期刊库）：本机评审只审读论文本身',
        '未检查：AI 生成检测（本机评审服务不提供这些检测）',
      ]),
    );
    expect(version.provenance.notices.some((n) => n.includes('术语组'))).toBe(false);
  });

  it('says so when the service has no term groups for the discipline', async () => {
    const cfg = buildReviewConfig({ ...initialChoices, disc: '考古学', kb: [], skills: [] }, doc);
    const submitted = await submitReview(buildSubmission(cfg), serviceHttp());
    if (!submitted.ok) throw new Error(submitted.message);
    const final = await pollReview(submitted.value.id, () => undefined, serviceHttp());
    if (!final.ok) throw new Error(final.message);
    const mapped = mapReviewResult(final.value.result, cfg, Date.now());
    if (!mapped.ok || mapped.value.versions[0].provenance?.kind !== 'service') throw new Error('not mapped');
    expect(mapped.value.versions[0].provenance.notices).toContain(
      '未收录学科「考古学」的术语组，术语一致性只按通用术语组检查',
    );
  });
});

describe('the real service against the protocol schema', () => {
  it('answers the submission, every status and the result as the schema says, and a refusal with code and message', async () => {
    const body = buildSubmission(config('博士'));
    expect(protocolErrors('submission', body)).toBe('No errors');
    const http = serviceHttp();
    const submitted = await submitReview(body, http);
    if (!submitted.ok) throw new Error(`submission refused: ${submitted.message}`);
    // As it came: a job that ended meanwhile comes with its status answer's fields.
    const { ended, ...answer } = submitted.value;
    expect(protocolErrors('submissionAnswer', { ...ended, ...answer })).toBe('No errors');

    const statusErrors: string[] = [];
    const final = await pollReview(
      submitted.value.id,
      (status) => statusErrors.push(protocolErrors('statusAnswer', status)),
      http,
    );
    if (!final.ok) throw new Error(`polling failed: ${final.message}`);
    expect(final.value.status).toBe('done');
    expect(new Set(statusErrors)).toEqual(new Set(['No errors']));
    expect(protocolErrors('result', final.value.result)).toBe('No errors');

    const refused = await postJson(JSON.stringify({ ...body, paragraphs: [] }));
    expect(refused.status).toBe(422);
    expect(protocolErrors('refusal', JSON.parse(refused.text))).toBe('No errors');
  });
});

describe('refusals', () => {
  const valid = (): SubmissionBody => buildSubmission(config());
  const without = (key: keyof SubmissionBody) => {
    const body: Partial<SubmissionBody> = valid();
    delete body[key];
    return JSON.stringify(body);
  };

  it.each<[string, string, string, string | (() => string), number, string]>([
    ['a body that is not JSON', 'POST', '/v1/reviews', '{"docId":', 400, 'bad_json'],
    ['a JSON array instead of an object', 'POST', '/v1/reviews', '[]', 400, 'bad_json'],
    ['a submission without paragraphs', 'POST', '/v1/reviews', () => without('paragraphs'), 422, 'invalid_field'],
    ['a submission without stats', 'POST', '/v1/reviews', () => without('stats'), 422, 'invalid_field'],
    [
      'a submission with no paragraph at all',
      'POST',
      '/v1/reviews',
      () => JSON.stringify({ ...valid(), paragraphs: [] }),
      422,
      'no_paragraphs',
    ],
    [
      'a paragraph number that is not a whole number',
      'POST',
      '/v1/reviews',
      () => JSON.stringify({ ...valid(), paragraphs: [{ i: 1.5, chapter: '前置', text: '正文。' }] }),
      422,
      'invalid_field',
    ],
    ['PUT on the submission address', 'PUT', '/v1/reviews', '{}', 405, 'method'],
    ['an address the service does not have', 'GET', '/v1/nothing', '', 404, 'not_found'],
  ])('answers %s with a readable JSON error', async (_, method, path, body, status, code) => {
    const text = typeof body === 'function' ? body() : body;
    const answer = await raw(method, path, { headers: { 'Content-Type': 'application/json' }, body: text });
    expect(answer.status).toBe(status);
    expect(answer.headers['content-type']).toMatch(/^application\/json/);
    const error = JSON.parse(answer.text) as { code: unknown; message: unknown };
    expect(error.code).toBe(code);
    expect(typeof error.message === 'string' && error.message !== '').toBe(true);
  });

  it.each<[string, () => SubmissionBody]>([
    ['a missing field', () => ({ ...valid(), paragraphs: undefined as never })],
    [
      'a review pack version the service lacks',
      () => ({ ...valid(), assets: [{ id: 'review-xw', version: '9.9.9' }, valid().assets[1]] }),
    ],
    ['a baseline the service lacks', () => ({ ...valid(), config: { ...valid().config, baseline: 't9-none' } })],
  ])('hands the user the service message when a submission is refused for %s', async (_, body) => {
    const submission = body();
    const direct = await postJson(JSON.stringify(submission));
    expect(direct.status).toBe(422);
    const { message } = JSON.parse(direct.text) as { message: string };

    const answer = await submitReview(submission, serviceHttp());
    expect(answer).toEqual({ ok: false, message });
  });

  it.each(['rv_0000000000000000000000', 'no such/review', '%zz'])(
    'ends following the unknown review %j at once with HTTP 404',
    async (id) => {
      const http = serviceHttp();
      expect(await fetchReview(id, http, new AbortController().signal)).toEqual({ ok: false, message: 'HTTP 404' });
      const onStatus = vi.fn();
      expect(await pollReview(id, onStatus, http)).toEqual({ ok: false, message: 'HTTP 404' });
      expect(onStatus).not.toHaveBeenCalled();
    },
  );

  it('keeps the JSON body on a 404 for an unknown review', async () => {
    const answer = await raw('GET', '/v1/reviews/rv_missing');
    expect(answer.status).toBe(404);
    expect(JSON.parse(answer.text)).toMatchObject({ code: 'unknown_review' });
  });
});

describe('idempotent submission', () => {
  it('gives a repeated key of the app the first job, and a new key a new job', async () => {
    const body = buildSubmission(config());
    const at = (nowMs: number) => serviceHttp({ clock: { ...systemClock, now: () => nowMs }, random: () => 0.5 });
    const start = Date.now();
    const first = await submitReview(body, at(start));
    const again = await submitReview(body, at(start));
    const later = await submitReview(body, at(start + 1));
    if (!first.ok || !again.ok || !later.ok) throw new Error('a submission was refused');
    expect(again.value).toEqual(first.value);
    expect(later.value.id).not.toBe(first.value.id);
  });

  it('answers a replay with 200 and the first job, even when the replayed body differs', async () => {
    const key = `replay-${Date.now()}`;
    const body = buildSubmission(config());
    const first = await postJson(JSON.stringify(body), { 'Idempotency-Key': key });
    const replay = await postJson(JSON.stringify({ ...body, docId: 'another' }), { 'Idempotency-Key': key });
    expect([first.status, replay.status]).toEqual([202, 200]);
    expect(JSON.parse(replay.text)).toEqual(JSON.parse(first.text));
  });

  it('never merges submissions that carry no key', async () => {
    const body = JSON.stringify(buildSubmission(config()));
    const answers = await Promise.all([postJson(body), postJson(body)]);
    expect(answers.map((a) => a.status)).toEqual([202, 202]);
    const [a, b] = answers.map((answer) => (JSON.parse(answer.text) as { id: string }).id);
    expect(a).not.toBe(b);
  });
});

describe('another app on this machine, with a credential not its own', () => {
  const foreignConnection = () =>
    Promise.resolve({ ok: true as const, value: { url: reviewServiceUrl, token: 'credential-of-another-user-0000' } });

  it('can neither submit, nor read the service, nor change its packs', async () => {
    const foreign = serviceHttp({ connect: foreignConnection });
    expect(await submitReview(buildSubmission(config()), foreign)).toEqual({
      ok: false,
      message: '评审服务需要本应用的访问凭据',
    });
    expect(await probeReviewService(foreign)).toBe(false);
    const packs = createReviewPacksClient(
      (input, init) => fetch(input.replace(reviewServiceUrl, service.url), init),
      foreignConnection,
    );
    for (const answer of [await packs.list(), await packs.remove('kb-sh')])
      expect(answer).toEqual({ ok: false, message: '评审服务需要本应用的访问凭据' });
    // The app's own credential is answered.
    expect(await probeReviewService(serviceHttp())).toBe(true);
  });
});

describe('who may read the answers', () => {
  const preflight = (origin: string, path: string, method: string) =>
    raw('OPTIONS', path, {
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': method,
        'Access-Control-Request-Headers': 'content-type,idempotency-key',
      },
    });

  const allowed = ['app://main', 'http://127.0.0.1:5173', 'http://localhost:4173', 'https://[::1]:8443'];
  const requests = [
    ['POST', '/v1/reviews'],
    ['GET', '/v1/reviews/rv_any'],
  ];

  it.each(allowed.flatMap((origin) => requests.map(([method, path]) => [origin, method, path])))(
    'lets %s send %s %s with the app headers',
    async (origin, method, path) => {
      const answer = await preflight(origin, path, method);
      expect(answer.status).toBe(204);
      expect(answer.headers['access-control-allow-origin']).toBe(origin);
      expect(answer.headers['access-control-allow-methods']).toContain(method);
      const headers = String(answer.headers['access-control-allow-headers']).toLowerCase();
      expect(headers).toContain('content-type');
      expect(headers).toContain('idempotency-key');
    },
  );

  it.each(allowed)('names %s as allowed on the answer itself, not only on the preflight', async (origin) => {
    const answer = await raw('GET', '/v1/health', { headers: { Origin: origin } });
    expect(answer.status).toBe(200);
    expect(answer.headers['access-control-allow-origin']).toBe(origin);
    expect(String(answer.headers.vary)).toMatch(/origin/i);
  });

  it.each([
    'http://evil.example',
    'http://127.0.0.1.evil.example',
    'https://localhost.evil.example:8788',
    'null',
    'app://main.evil',
  ])('refuses the origin %s with 403 and no allow-origin, before and on the request', async (origin) => {
    const before = await preflight(origin, '/v1/reviews', 'POST');
    const submitted = await postJson(JSON.stringify(buildSubmission(config())), { Origin: origin });
    for (const answer of [before, submitted]) {
      expect(answer.status).toBe(403);
      expect(answer.headers['access-control-allow-origin']).toBeUndefined();
      expect(JSON.parse(answer.text)).toMatchObject({ code: 'forbidden_origin' });
    }
  });

  it.each(['evil.example', 'evil.example:8788', '127.0.0.1.evil.example'])(
    'refuses a request addressed to the host name %s, as a rebound name would be',
    async (host) => {
      const answer = await raw('GET', '/v1/health', { headers: { Host: host } });
      expect(answer.status).toBe(403);
      expect(JSON.parse(answer.text)).toMatchObject({ code: 'forbidden_host' });
    },
  );
});
