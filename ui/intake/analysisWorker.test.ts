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

describe('the worker answering a request', () => {
  // The app never names the option: its analyses must carry the digest. Only a request that turns it off
  // explicitly goes without.
  it.each([
    { format: undefined, digest: true },
    { format: true, digest: true },
    { format: false, digest: false },
  ])('reads the formatting digest unless the request turns it off ($format)', async ({ format, digest }) => {
    const { docx, para } = await import('./testing/docxBuilder');
    const { serveAnalyses } = await import('./analysisWorker');
    const { unpackAnalysis } = await import('./analysisWire');
    type Listener = (event: MessageEvent) => void;
    let listener: Listener = () => undefined;
    const replies: unknown[] = [];
    serveAnalyses({
      addEventListener: (_type: 'message', l: Listener) => (listener = l),
      postMessage: (reply) => replies.push(reply),
    } as Parameters<typeof serveAnalyses>[0]);
    const bytes = await docx(para('第一章 绪论') + para('这是正文段落。'));
    const request = { id: 7, name: 'a.docx', size: bytes.length, bytes: bytes.slice().buffer, format };
    listener({ data: request } as MessageEvent);
    await vi.waitFor(() => expect(replies).toHaveLength(1));
    const reply = replies[0] as import('./analysisWorker').AnalysisReply;
    const result = unpackAnalysis(reply.result);
    expect(reply.id).toBe(7);
    expect(result.ok && result.value.paragraphCount).toBe(2);
    expect(result.ok && result.value.format !== undefined).toBe(digest);
  });
});
