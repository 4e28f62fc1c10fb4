import { createServer } from 'node:net';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { latestVersion, makeDims, type Issue, type Paper } from '../records';
import { startFakeReviewService, type FakeReviewService } from './testing/fakeReviewService';
import { createReviewRunner, type ReviewRunner } from './runner';
import {
  fakeFrame,
  runUntil,
  sampleConfig,
  testEnv,
  useFakeClock,
  type FrameState,
  type TestEnv,
} from './testing/testSupport';

let service: FakeReviewService;
let env: TestEnv;
let state: FrameState;
let runner: ReviewRunner;

function issue(id: string, quote: string, status: Issue['status'] = 'open'): Issue {
  return {
    id,
    sev: 'P1',
    title: id,
    chapter: '第二章',
    source: '水平评估',
    quote,
    clause: `规范 ${id}`,
    advice: '改',
    status,
  };
}

const thesis: Paper = {
  id: 'p1',
  title: '我的论文',
  disc: '新闻传播学',
  target: '硕士',
  type: '实证研究 · 问卷',
  words: 300,
  chapters: 1,
  refCount: 0,
  updatedAt: '昨天',
  versions: [
    {
      id: 'p1v1',
      v: 1,
      date: '昨天',
      score: 80,
      mode: '初检',
      dims: makeDims(15, 15, 15, 15, 15, 15, 15),
      issues: [issue('f-1', '原文一'), issue('f-2', '原文二', 'ignored')],
      provenance: { kind: 'service', packs: [], notices: [], ruleCounts: [] },
    },
  ],
};

function finding(id: string, quote: string, clauseOf = id) {
  return {
    id,
    severity: 'P1',
    title: id,
    location: { chapter: '第二章', paragraph: 1, quote },
    evidence: { clause: `规范 ${clauseOf}` },
    suggestion: { advice: '改法' },
  };
}

const revisedResult = {
  score: 88.5,
  issues: [finding('f-1', '原文二', 'f-2'), finding('f-1', '新的问题句')],
  dimensions: [{ name: '选题价值', score: 18 }],
  meta: { skillName: '学位论文评审' },
  dropped: [],
};

beforeAll(async () => {
  service = await startFakeReviewService();
});
afterAll(async () => {
  await service.close();
});
beforeEach(async () => {
  await service.reset();
  useFakeClock();
  env = testEnv();
  const frame = fakeFrame([thesis]);
  state = frame.state;
  runner = createReviewRunner(frame.ops, env);
});
afterEach(() => {
  vi.useRealTimers();
  expect(service.unexpected).toEqual([]);
});

const target = { paperId: 'p1', title: '我的论文' };

describe('the review of a revised document', () => {
  it('appends the service review to its paper with the earlier issues carried across', async () => {
    service.answerSubmissions({ status: 201, body: { id: 'r9', etaMs: 60000 } });
    service.answerStatus('r9', { status: 200, body: { status: 'done', progress: 100, result: revisedResult } });
    const review = runner.startRevision(target, sampleConfig({ fileName: '我的论文-修改稿.docx' }));
    await runUntil(() => state.page === 'detail', env, service);
    await review;
    expect(state.taskHistory[0]).toMatchObject({ kind: 'revision', paperId: 'p1', title: '我的论文' });

    expect(state.papers).toHaveLength(1);
    const latest = latestVersion(state.papers[0])!;
    expect(latest).toMatchObject({ v: 2, mode: '复审', score: 88.5, note: '本轮解决 1 条，仍有 1 条，新增 1 条' });
    // The service reused "f-1" for a new finding: it must not pass for the resolved issue of that id.
    expect(latest.issues.map((i) => [i.id, i.status, i.carried])).toEqual([
      ['f-2', 'ignored', undefined],
      ['f-1~2', 'open', 'new'],
    ]);
    expect(state.selected).toBe('p1');
    expect(state.task).toBeNull();
    expect(state.toasts.at(-1)).toBe('复审完成：88.5 分，可看版本对比');
  });

  it('does not fall back to the simulation when the service is down: the paper stays as it was, with a retry', async () => {
    const server = createServer();
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as { port: number };
    await new Promise<void>((resolve) => server.close(() => resolve()));
    env = testEnv((url) => url.replace(':8788', `:${port}`));
    const frame = fakeFrame([thesis]);
    state = frame.state;
    runner = createReviewRunner(frame.ops, env);

    await runner.startRevision(target, sampleConfig());
    expect(state.papers).toEqual([thesis]);
    expect(state.task).toMatchObject({ kind: 'revision', paperId: 'p1', error: expect.stringMatching(/^无法连接 /) });
    expect(state.toasts.at(-1)).toMatch(/^评审失败：无法连接 /);
  });
});
