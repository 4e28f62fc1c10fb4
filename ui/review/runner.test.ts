import { createServer } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { latestVersion, openCount, openIssues, sampleLibrary, setIssueStatus, type Paper } from '../records';
import { never, startFakeReviewService, type FakeReviewService } from './testing/fakeReviewService';
import { createReviewRunner, type ReviewRunner } from './runner';
import {
  fakeFrame,
  runUntil,
  sampleConfig,
  smallAnalysis,
  testEnv,
  useFakeClock,
  type FrameState,
  type TestEnv,
} from './testing/testSupport';

let service: FakeReviewService;
let env: TestEnv;
let state: FrameState;
let runner: ReviewRunner;
let startedAt: number;

beforeAll(async () => {
  service = await startFakeReviewService();
});
afterAll(async () => {
  await service.close();
});
beforeEach(async () => {
  await service.reset();
  useFakeClock();
  startedAt = Date.now();
  env = testEnv();
  const frame = fakeFrame();
  state = frame.state;
  runner = createReviewRunner(frame.ops, env);
});
afterEach(() => {
  vi.useRealTimers();
  expect(service.unexpected).toEqual([]);
});

function elapsed(): number {
  return Date.now() - startedAt;
}

const accepted = (id = 'r1') => ({ status: 201, body: { id, etaMs: 540000 } });
const running = (progress: number, phaseLabel = '比对学科知识库') => ({
  status: 200,
  body: { status: 'running', progress, phaseLabel },
});

function resultIssue(n: number, overrides: Record<string, unknown> = {}) {
  return {
    id: `f-${n}`,
    severity: 'P1',
    title: `问题 ${n}`,
    location: { chapter: '第二章', paragraph: n, quote: '原文' },
    evidence: { clause: '规范' },
    suggestion: { advice: '改法', rewrite: '改写' },
    report: 'assess',
    ...overrides,
  };
}

function serviceResult(overrides: Record<string, unknown> = {}) {
  return {
    score: 83.5,
    issues: [resultIssue(1), resultIssue(2)],
    dimensions: [
      { name: '选题价值', score: 17 },
      { name: '研究方法', score: 15 },
    ],
    bandLabel: '良好',
    meta: { skillName: '学位论文评审' },
    dropped: [],
    ...overrides,
  };
}

const done = (result: unknown = serviceResult()) => ({ status: 200, body: { status: 'done', progress: 100, result } });

async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as { port: number };
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

function resultWithout(key: string) {
  const result: Record<string, unknown> = serviceResult();
  delete result[key];
  return result;
}

describe('a remote review that does not succeed', () => {
  type Ending = 'simulation' | 'error';
  it.each<[string, () => Promise<void> | void, string, Ending]>([
    [
      'service down',
      async () => {
        const port = await closedPort();
        env = testEnv((url) => url.replace(':8788', `:${port}`));
      },
      '无法连接 127.0.0.1:8788：请确认评审服务已启动',
      'simulation',
    ],
    [
      'submission refused with a JSON message',
      () => service.answerSubmissions({ status: 422, body: { message: '文档过长' } }),
      '文档过长',
      'error',
    ],
    ['submission refused with an empty body', () => service.answerSubmissions({ status: 500 }), 'HTTP 500', 'error'],
    [
      'submission accepted with a body that is not JSON',
      () => service.answerSubmissions({ status: 200, body: '<html>' }),
      'Unexpected token \'<\', "<html>" is not valid JSON',
      'error',
    ],
    [
      'status request refused',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', running(10), { status: 503, body: { message: 'not read' } });
      },
      'HTTP 503',
      'error',
    ],
    [
      'job failed with a message',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', { status: 200, body: { status: 'failed', error: { message: '模型超载' } } });
      },
      '模型超载',
      'error',
    ],
    [
      'job failed without a message',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', { status: 200, body: { status: 'failed', error: {} } });
      },
      '评审失败',
      'error',
    ],
    [
      'job failed by the time the submission was answered',
      () =>
        service.answerSubmissions({
          status: 202,
          body: { id: 'r1', etaMs: 10, status: 'failed', progress: 0, error: { message: '模型超载' } },
        }),
      '模型超载',
      'error',
    ],
    [
      'job done by the time the submission was answered, without a result',
      () => service.answerSubmissions({ status: 202, body: { id: 'r1', etaMs: 10, status: 'done', progress: 100 } }),
      '评审失败',
      'error',
    ],
    [
      'job canceled',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', { status: 200, body: { status: 'canceled' } });
      },
      '评审失败',
      'error',
    ],
    [
      'job done without a result',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', { status: 200, body: { status: 'done', progress: 100 } });
      },
      '评审失败',
      'error',
    ],
    ...['issues', 'dimensions', 'meta', 'dropped'].map<[string, () => void, string, Ending]>((key) => [
      `result without ${key}`,
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', done(resultWithout(key)));
      },
      '评审结果不完整',
      'error',
    ]),
    [
      'result issue with a malformed severity',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', done(serviceResult({ issues: [resultIssue(1, { severity: '严重' })] })));
      },
      '评审结果不完整',
      'error',
    ],
    [
      'result with a NaN score',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', done(serviceResult({ score: 'NaN' })));
      },
      '评审结果不完整',
      'error',
    ],
    [
      'result issue without a location',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', done(serviceResult({ issues: [{ ...resultIssue(1), location: undefined }] })));
      },
      '评审结果不完整',
      'error',
    ],
    [
      'job still running after 180 s',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatusAlways('r1', running(40));
      },
      '评审超时，请稍后重试',
      'error',
    ],
    [
      'submission never answered',
      () => service.answerSubmissions({ ...accepted(), wait: never }),
      '评审超时，请稍后重试',
      'simulation',
    ],
    [
      'status request never answered',
      () => {
        service.answerSubmissions(accepted());
        service.answerStatus('r1', running(10), { ...running(20), wait: never });
      },
      '评审超时，请稍后重试',
      'simulation',
    ],
  ])(
    '%s',
    async (_case, arrange, message, ending) => {
      await arrange();
      const frame = fakeFrame();
      state = frame.state;
      runner = createReviewRunner(frame.ops, env);

      const review = runner.startReview(sampleConfig());
      await runUntil(() => state.task?.error !== undefined || state.page === 'detail', env, service);
      await review;

      expect(env.consoleError).toHaveBeenCalledTimes(1);
      const [line, failure] = env.consoleError.mock.calls[0];
      expect(line).toBe('[review] remote failed:');
      expect((failure as Error).message).toBe(message);
      if (ending === 'simulation') {
        // No invented progress: the simulated paper is there at once, marked as such.
        expect(state.toasts.at(-1)).toBe(`${message}，已生成模拟结果：示例问题，不是对本文的评审`);
        expect(state.task).toBeNull();
        expect(state.page).toBe('detail');
        expect(state.papers[0].versions[0].provenance).toEqual({ kind: 'simulation' });
        return;
      }
      // A review the service answered never turns into a sample result.
      expect(state.toasts.at(-1)).toBe(`评审失败：${message}`);
      expect(state.toasts.some((t) => t.includes('模拟结果'))).toBe(false);
      expect(state.task).toMatchObject({ kind: 'initial', error: message, phase: '评审失败', cfg: sampleConfig() });
      expect(state.papers).toBe(sampleLibrary);
      expect(vi.getTimerCount()).toBe(0);
    },
    60_000,
  );

  it('ends a job still running after 180 s with the time-out, and asks nothing more', async () => {
    service.answerSubmissions(accepted());
    service.answerStatusAlways('r1', running(40));
    void runner.startReview(sampleConfig());
    await runUntil(() => state.task?.error !== undefined, env, service);
    expect(elapsed()).toBeGreaterThanOrEqual(180_000);
    expect(elapsed()).toBeLessThan(180_000 + 350 + 1);
    expect(state.task).toMatchObject({ id: 'r1', remoteId: 'r1', error: '评审超时，请稍后重试' });
    expect(vi.getTimerCount()).toBe(0);
    expect(state.papers).toBe(sampleLibrary);
  }, 60_000);

  it('retries a failed review with the same configuration, and the retry replaces the failure card', async () => {
    service.answerSubmissions({ status: 422, body: { message: '未知的评审包' } }, accepted('r2'));
    service.answerStatus('r2', done());
    await runner.startReview(sampleConfig());
    const failed = state.task!;
    expect(failed.error).toBe('未知的评审包');

    const retry = runner.startReview(failed.cfg!);
    await runUntil(() => state.page === 'detail', env, service);
    await retry;
    expect(state.task).toBeNull();
    expect(latestVersion(state.papers[0])!.score).toBe(83.5);
  }, 60_000);

  it('leaves a review started meanwhile in the slot when a background review fails', async () => {
    service.answerSubmissions(accepted(), accepted('r2'));
    service.answerStatus('r1', running(10), { status: 200, body: { status: 'failed', error: { message: '出错' } } });
    service.answerStatusAlways('r2', running(20));
    const review = runner.startReview(sampleConfig());
    await runUntil(() => state.task?.remoteId === 'r1', env, service);
    void runner.startReview(sampleConfig({ fileName: '乙' }));
    await runUntil(() => state.toasts.includes('评审失败：出错'), env, service);
    await review;
    expect(state.task).toMatchObject({ remoteId: 'r2', title: '乙' });
  }, 60_000);
});

describe('a remote review that succeeds', () => {
  it('refuses an analysis without paragraphs before any request', async () => {
    state.page = 'new';
    await runner.startReview(sampleConfig({ doc: smallAnalysis({ paragraphs: [] }) }));
    expect(state.toasts).toEqual(['解析结果缺少段落，请重新上传']);
    expect(state.page).toBe('new');
    expect(state.task).toBeNull();
    expect(service.requests).toEqual([]);
  });

  it('shows queue, then service progress, then opens the new paper first in the library', async () => {
    service.answerSubmissions(accepted('rev 1'));
    service.answerStatus('rev 1', running(37.5, '结构诊断'), running(100, '收尾'), done());
    state.page = 'new';
    const review = runner.startReview(sampleConfig());
    expect(state.page).toBe('workbench');
    expect(state.toasts).toEqual(['已提交，正在排队']);
    expect(env.notes).toEqual([['inkwren 已提交评审', '短视频与“新闻”消费 · 完成后通知你']]);

    await runUntil(() => state.page === 'detail', env, service);
    await review;
    // The remaining time comes from the service's estimate (540 s) and its progress, nothing else.
    expect(state.taskHistory.map((t) => t && [t.pct, t.phase, t.remain])).toEqual([
      [0, '排队中', '9 分钟'],
      [37.5, '结构诊断', '6 分钟'],
      [100, '收尾', '1 秒'],
      [100, '收尾', '1 秒'],
      null,
    ]);
    expect(state.taskHistory[0]).toMatchObject({ id: 'rev 1', remoteId: 'rev 1', kind: 'initial', totalMs: 540000 });
    expect(state.task).toBeNull();
    expect(service.requests.map((r) => r.path).slice(1)).toEqual(Array(3).fill('/v1/reviews/rev%201'));

    const paper = state.papers[0];
    expect(state.papers).toHaveLength(5);
    expect(state.selected).toBe(paper.id);
    expect(paper).toMatchObject({ id: `p${Date.now()}`, title: '短视频与“新闻”消费', words: 321, chapters: 1 });
    expect(latestVersion(paper)!.score).toBe(83.5);
    expect(state.toasts.at(-1)).toBe('评审完成：83.5 分 · 2 条问题');
    expect(env.notes.at(-1)).toEqual(['inkwren 评审完成', '短视频与“新闻”消费 · 83.5 分']);
    expect(env.consoleError).not.toHaveBeenCalled();
  });
});

describe('a remote review that ended while its submission was answered', () => {
  it('opens the paper from the submission answer without asking for the status or waiting', async () => {
    service.answerSubmissions({
      status: 202,
      body: { etaMs: 800, id: 'r1', status: 'done', progress: 100, phaseLabel: '评审完成', result: serviceResult() },
    });
    state.page = 'new';
    await runner.startReview(sampleConfig());
    expect(state.page).toBe('detail');
    expect(elapsed()).toBe(0);
    expect(service.requests.map((r) => r.path)).toEqual(['/v1/reviews']);
    expect(latestVersion(state.papers[0])!.score).toBe(83.5);
    expect(state.toasts.at(-1)).toBe('评审完成：83.5 分 · 2 条问题');
    expect(state.task).toBeNull();
  });

  // A service that answers at once (or an older one) leaves the status to be asked for, as before.
  it.each(['queued', 'running', undefined])('follows a job answered as %s with status requests', async (status) => {
    service.answerSubmissions({ status: 202, body: { id: 'r1', etaMs: 800, ...(status ? { status } : {}) } });
    service.answerStatus('r1', running(50), done());
    state.page = 'new';
    const review = runner.startReview(sampleConfig());
    await runUntil(() => state.page === 'detail', env, service);
    await review;
    expect(service.requests.map((r) => r.path)).toEqual(['/v1/reviews', '/v1/reviews/r1', '/v1/reviews/r1']);
  });
});

describe('the local simulation', () => {
  it('adds the sample paper at once, marked as simulated, without invented progress', () => {
    runner.startLocalSimulation(sampleConfig());
    const paper = state.papers[0];
    const latest = latestVersion(paper)!;
    expect(latest.score).toBe(72);
    expect(openIssues(latest)).toHaveLength(10);
    expect([openCount(latest, 'P0'), openCount(latest, 'P1'), openCount(latest, 'P2')]).toEqual([4, 3, 3]);
    expect(latest.provenance).toEqual({ kind: 'simulation' });
    expect(latest.note).toBe('模拟结果：评审服务不可用时生成，不是对本文的评审');
    // The document stays with it, so the service can review it for real later.
    expect(latest.paragraphs).toEqual(
      sampleConfig().doc.paragraphs.map((p) => ({ i: p.i, chapter: p.chapter, text: p.text })),
    );
    expect(latest.docx).toBeUndefined();
    expect(state.selected).toBe(paper.id);
    expect(state.page).toBe('detail');
    expect(state.taskHistory).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    expect(state.toasts).toEqual(['已生成模拟结果：示例问题，不是对本文的评审']);
  });

  it('gives two simulated papers their own ids and their own issues', () => {
    runner.startLocalSimulation(sampleConfig());
    runner.startLocalSimulation(sampleConfig());
    const [second, first] = state.papers;
    expect(second.id).not.toBe(first.id);
    state.papers = setIssueStatus(state.papers, first.id, 'p1-1', 'fixed');
    expect(openIssues(latestVersion(state.papers[1]))).toHaveLength(9);
    expect(openIssues(latestVersion(state.papers[0]))).toHaveLength(10);
  });

  it('replaces the simulated result with the service review once the service answers', async () => {
    runner.startLocalSimulation(sampleConfig());
    const simulated = state.papers[0];
    service.answerSubmissions(accepted('s1'));
    service.answerStatus('s1', done());
    const review = runner.startRevision(
      { paperId: simulated.id, title: simulated.title, replacesSimulation: true },
      sampleConfig(),
    );
    await runUntil(() => state.task === null && state.toasts.at(-1)!.startsWith('评审完成'), env, service);
    await review;
    const paper = state.papers.find((p) => p.id === simulated.id)!;
    expect(paper.versions.map((v) => [v.id, v.score, v.provenance?.kind])).toEqual([
      [`${simulated.id}v1`, 83.5, 'service'],
    ]);
    expect(state.papers).toHaveLength(5);
    expect(state.toasts.at(-1)).toBe('评审完成：83.5 分 · 2 条问题');
  });
});

describe('what the report saved after a review hears', () => {
  it('hears of each service review once, of its paper, and never of a simulated result', async () => {
    const port = await closedPort();
    const down = testEnv((url) => url.replace(':8788', `:${port}`));
    await createReviewRunner(fakeFrame().ops, down).startReview(sampleConfig());
    const simulatedFrame = fakeFrame();
    createReviewRunner(simulatedFrame.ops, down).startLocalSimulation(sampleConfig());
    await createReviewRunner(simulatedFrame.ops, down).startReview(sampleConfig());
    expect(simulatedFrame.state.papers.length).toBe(sampleLibrary.length + 2);
    expect(simulatedFrame.state.reviewed).toEqual([]);

    service.answerSubmissions(accepted('real'), accepted('again'));
    service.answerStatus('real', done());
    service.answerStatus('again', done());
    const first = runner.startReview(sampleConfig());
    await runUntil(() => state.page === 'detail', env, service);
    await first;
    const paper = state.papers[0];
    expect(state.reviewed).toEqual([paper.id]);
    const revision = runner.startRevision({ paperId: paper.id, title: paper.title }, sampleConfig());
    await runUntil(() => state.toasts.at(-1)!.startsWith('复审完成'), env, service);
    await revision;
    expect(state.reviewed).toEqual([paper.id, paper.id]);
  });
});

describe('several reviews at once', () => {
  it('keeps both papers when two remote reviews finish, the first in the background', async () => {
    service.answerSubmissions(accepted('a'), accepted('b'));
    service.answerStatus('a', running(10), running(60), done(serviceResult({ score: 61 })));
    service.answerStatusAlways('b', running(30, '第二篇'));
    void runner.startReview(sampleConfig({ fileName: '甲' }));
    await runUntil(() => state.task?.remoteId === 'a', env, service);
    void runner.startReview(sampleConfig({ fileName: '乙' }));
    await runUntil(() => state.papers.length === 5, env, service);

    expect(state.papers[0]).toMatchObject({ title: '甲' });
    expect(state.task).toMatchObject({ remoteId: 'b', phase: '第二篇', pct: 30 });
    service.answerStatus('b', done(serviceResult({ score: 90 })));
    await runUntil(() => state.papers.length === 6, env, service);
    expect(state.papers.map((p: Paper) => p.title).slice(0, 2)).toEqual(['乙', '甲']);
    expect(new Set(state.papers.map((p) => p.id)).size).toBe(6);
    expect(state.task).toBeNull();
  });
});
