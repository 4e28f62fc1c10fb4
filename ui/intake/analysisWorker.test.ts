import { beforeEach, describe, expect, it, vi } from 'vitest';

/** Stands in for the engine's worker: records what the page posts to it. */
class FakeWorker {
  static made: FakeWorker[] = [];
  posted: unknown[] = [];
  constructor() {
    FakeWorker.made.push(this);
  }
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  addEventListener() {}
  terminate() {}
}

beforeEach(() => {
  vi.resetModules();
  vi.stubGlobal('Worker', FakeWorker);
  FakeWorker.made = [];
});

const source = { name: 'a.docx', size: 3, read: async () => new Uint8Array([1, 2, 3]) };

describe('warming the analysis worker', () => {
  it('starts one worker and warms it once', async () => {
    const { prepareAnalysis } = await import('./analysisWorker');
    prepareAnalysis();
    prepareAnalysis();
    expect(FakeWorker.made).toHaveLength(1);
    expect(FakeWorker.made[0].posted).toEqual([{ warmUp: true }]);
  });

  it('leaves alone a worker that already has a document to read', async () => {
    const { prepareAnalysis, startAnalysis } = await import('./analysisWorker');
    void startAnalysis(source).result;
    await vi.waitFor(() => expect(FakeWorker.made[0]?.posted).toHaveLength(1));
    prepareAnalysis();
    expect(FakeWorker.made).toHaveLength(1);
    expect(FakeWorker.made[0].posted).toEqual([expect.objectContaining({ name: 'a.docx' })]);
  });
});

describe('the made-up document the worker warms on', () => {
  // A warming that threw would count as a lost worker, and every analysis would then run on the page.
  it('reads without an error', async () => {
    const { warmUpAnalysis } = await import('./warmUp');
    expect(() => warmUpAnalysis(1, 20)).not.toThrow();
  });
});
