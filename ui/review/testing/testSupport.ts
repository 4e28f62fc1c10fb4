// Shared pieces of the review tests: a small analysis, a frame that applies every
// change at once, and a driver that moves the fake clock only while no request to
// the fake service is still on its way.

import { vi } from 'vitest';
import type { DocAnalysis, ReviewConfig } from '../../records/docTypes';
import { sampleLibrary, type Paper } from '../../records';
import type { FakeReviewService } from './fakeReviewService';
import type { ReviewDispatch, ReviewEnv } from '../runner';
import { applyReviewAction, type ReviewAction } from '../reviewActions';
import type { ReviewTask } from '../reviewTask';

const realSetImmediate = globalThis.setImmediate;

export function smallAnalysis(overrides: Partial<DocAnalysis> = {}): DocAnalysis {
  return {
    fileName: '样章.docx',
    sizeMB: 0,
    sizeKB: 12,
    chapterCount: 1,
    sectionCount: 0,
    title: '短视频与“新闻”消费',
    paragraphCount: 2,
    words: 321,
    cjk: 300,
    chapters: [{ title: '第一章 绪论', level: 1, words: 20 }],
    paragraphs: [
      { i: 0, chapter: '前置', text: '摘要：本文讨论算法推荐。' },
      { i: 3, chapter: '第一章 绪论', text: 'Short video 与新闻消费 "quoted" \\ 完' },
    ],
    refCount: 4,
    tableCount: 0,
    figureCount: 0,
    warnings: [],
    parsedMs: 5,
    ...overrides,
  };
}

export function sampleConfig(overrides: Partial<ReviewConfig> = {}): ReviewConfig {
  return {
    fileName: '短视频与“新闻”消费',
    disc: '新闻传播学',
    target: '硕士',
    type: '实证研究 · 问卷',
    doc: smallAnalysis(),
    norm: 'GB/T 7714-2015',
    kb: ['中文期刊库'],
    skills: ['水平评估'],
    mode: 'initial',
    language: 'zh',
    ...overrides,
  };
}

export interface FrameState {
  papers: readonly Paper[];
  task: ReviewTask | null;
  selected: string | null;
  page: string;
  toasts: string[];
  /** Every task the slot has held, in order, progress copies included. */
  taskHistory: (ReviewTask | null)[];
  /** The papers the frame was told the service had just reviewed, in order. */
  reviewed: string[];
}

// The actions that say the review service has just reviewed a paper (never a simulation).
const reviewedBy = new Set<ReviewAction['type']>(['simulationReplaced', 'revisionAppended']);
const taskActions = new Set<ReviewAction['type']>(['taskStarted', 'taskProgressed', 'taskReleased', 'taskFailed']);

/** A store that applies the runner's actions with the app's own transitions, and records what they said. */
export function fakeFrame(papers: readonly Paper[] = sampleLibrary): { state: FrameState; ops: ReviewDispatch } {
  const state: FrameState = {
    papers,
    task: null,
    selected: null,
    page: 'workbench',
    toasts: [],
    taskHistory: [],
    reviewed: [],
  };
  const ops: ReviewDispatch = {
    dispatch(action) {
      const next = applyReviewAction(
        { papers: state.papers, task: state.task, page: state.page, selectedPaperId: state.selected, navigations: 0 },
        action,
      );
      Object.assign(state, { papers: next.papers, task: next.task, page: next.page, selected: next.selectedPaperId });
      if (taskActions.has(action.type)) state.taskHistory.push(state.task);
      if ('toast' in action) state.toasts.push(action.toast);
      if (reviewedBy.has(action.type) && 'paperId' in action) state.reviewed.push(action.paperId);
      if (action.type === 'paperReviewed' && action.byService) state.reviewed.push(action.paper.id);
    },
  };
  return { state, ops };
}

export interface TestEnv extends ReviewEnv {
  /** The desktop notifications sent, as [title, body]. */
  notes: [string, string][];
  inflight(): number;
  consoleError: ReturnType<typeof vi.fn>;
}

/**
 * Real fetch with the whole body read before the answer is handed on, so the test
 * knows when nothing is on the wire. `rewrite` lets a test aim at another port.
 */
export function testEnv(rewrite: (url: string) => string = (url) => url): TestEnv {
  let inflight = 0;
  const consoleError = vi.fn();
  const notes: [string, string][] = [];
  return {
    notes,
    notifyDesktop: (title, body) => notes.push([title, body]),
    async fetch(input, init) {
      inflight++;
      try {
        const response = await fetch(rewrite(String(input)), init);
        const body = await response.arrayBuffer();
        return new Response(response.status === 204 ? null : body, {
          status: response.status,
          headers: response.headers,
        });
      } finally {
        inflight--;
      }
    },
    clock: {
      now: () => Date.now(),
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    random: () => 0.123456789,
    console: { error: consoleError },
    consoleError,
    inflight: () => inflight,
  };
}

export function useFakeClock(startMs = Date.UTC(2024, 9, 18, 6, 0, 0)): void {
  // Only timers and the date: real I/O must keep flowing while the clock stands still.
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(startMs);
}

function turn(): Promise<void> {
  return new Promise((resolve) => realSetImmediate(resolve));
}

/** Waits, in real event-loop turns, until every request is answered or held by the service. */
export async function settle(env: TestEnv, service?: FakeReviewService): Promise<void> {
  for (let turns = 0; ; turns++) {
    const waiting = env.inflight();
    if (waiting === 0 || (service && waiting <= service.held())) break;
    if (turns > 20_000) throw new Error(`requests never settled (${waiting} in flight)`);
    await turn();
  }
  await turn();
}

/**
 * Moves the fake clock timer by timer, letting real I/O settle in between, until
 * `done` holds. Fails when `limitMs` of fake time pass first.
 */
export async function runUntil(
  done: () => boolean,
  env: TestEnv,
  service?: FakeReviewService,
  limitMs = 400_000,
): Promise<void> {
  const start = Date.now();
  for (;;) {
    await settle(env, service);
    if (done()) return;
    if (Date.now() - start > limitMs) throw new Error('condition not reached in time');
    if (vi.getTimerCount() === 0) throw new Error('nothing left to wait for');
    await vi.advanceTimersToNextTimerAsync();
  }
}
