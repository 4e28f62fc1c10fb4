/**
 * Runs document analyses off the interface's thread. The worker is this very script started again as a
 * module worker from the app's own origin: the interface ships as one script, and a script can tell
 * whether it runs in a window or in a worker. Where no worker can be started, the analysis runs on the
 * page, still streaming.
 */
import { analyzeDocx, type AnalysisResult, type DocSource } from './analyzeDocx';
import { checkFileName, checkFileSize, messages } from './analyzeText';
import { packAnalysis, unpackAnalysis, type WireAnalysis } from './analysisWire';
import { warmUpAnalysis } from './warmUp';

/**
 * What the worker is asked. `format` is never set by the app, whose analyses always read the formatting
 * digest; tools that weigh the digest's share of the analysis send false.
 */
type AnalysisRequest =
  { id: number; name: string; size: number; bytes: ArrayBuffer; format?: boolean } | { warmUp: true };

export interface AnalysisReply {
  id: number;
  result: WireAnalysis;
}

/** An analysis under way; its result is null once it has been cancelled. */
export interface RunningAnalysis {
  result: Promise<AnalysisResult | null>;
  cancel(): void;
}

interface WorkerScope {
  addEventListener(type: 'message', listener: (event: MessageEvent<AnalysisRequest>) => void): void;
  postMessage(message: AnalysisReply): void;
}

/** True inside a dedicated worker: no document, but a global scope of its own. */
export function runsInWorker(): boolean {
  return typeof document === 'undefined' && typeof self !== 'undefined' && typeof postMessage === 'function';
}

/** The worker's side: every request is answered with its result, in the order they finish. */
export function serveAnalyses(scope: WorkerScope): void {
  scope.addEventListener('message', (event) => {
    if ('warmUp' in event.data) {
      warmUpAnalysis();
      return;
    }
    const { id, name, size, bytes, format } = event.data;
    void analyzeDocx({ name, size, read: async () => bytes }, { format }).then((result) =>
      scope.postMessage({ id, result: packAnalysis(result) }),
    );
  });
}

if (runsInWorker()) serveAnalyses(self as unknown as WorkerScope);

// The worker starts from the address of the script that holds this module: in the product that is the
// one interface script; under the development server it is this module.
const scriptUrl = import.meta.url;

/** A result, null when cancelled, undefined when the worker was lost before it answered. */
type Settle = (result: AnalysisResult | null | undefined) => void;

let worker: Worker | null = null;
let workerBroken = false;
let nextId = 0;
const waiting = new Map<number, Settle>();

function settleAll(result: AnalysisResult | null | undefined): void {
  for (const settle of waiting.values()) settle(result);
  waiting.clear();
}

function analysisWorker(): Worker | null {
  if (worker || workerBroken) return worker;
  try {
    worker = new Worker(scriptUrl, { type: 'module', name: 'analysis' });
  } catch {
    workerBroken = true;
    return null;
  }
  worker.addEventListener('message', (event: MessageEvent<AnalysisReply>) => {
    const settle = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    settle?.(unpackAnalysis(event.data.result));
  });
  // A worker that cannot load or dies answers nothing more; what it held is analysed on the page.
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    workerBroken = true;
    worker?.terminate();
    worker = null;
    settleAll(undefined);
  });
  return worker;
}

/**
 * Starts the worker and has it run the analysis once over a made-up document, so that the user's first
 * document is read by compiled code. Only a worker that has taken nothing yet is warmed: a document already
 * on its way would wait behind the warming.
 */
export function prepareAnalysis(): void {
  if (worker || workerBroken) return;
  analysisWorker()?.postMessage({ warmUp: true } satisfies AnalysisRequest);
}

/** Stops every analysis under way; each one's result is null. */
export function cancelAnalyses(): void {
  worker?.terminate();
  worker = null;
  settleAll(null);
}

/**
 * Analyses a file in the worker: the name and size are checked and the bytes read here, then handed over
 * (not copied). `parsedMs` covers everything from the start to the result being back on the page; the
 * `ANALYSIS_MEASURE` measure leaves out reading the file.
 */
export function startAnalysis(source: DocSource, now: () => number = () => performance.now()): RunningAnalysis {
  let cancelled = false;
  let settleHere: () => void = () => undefined;
  const cancelled$ = new Promise<null>((resolve) => (settleHere = () => resolve(null)));
  const run = async (): Promise<AnalysisResult | null> => {
    const started = now();
    const name = checkFileName(source.name);
    if (!name.ok) return name;
    const size = checkFileSize(source.size);
    if (!size.ok) return size;
    let bytes: ArrayBuffer;
    try {
      bytes = ownBuffer(await source.read());
    } catch (error) {
      const text = error instanceof Error && error.message ? error.message : String(error);
      return { ok: false, message: messages.unpackPrefix + text };
    }
    if (cancelled) return null;
    const inHand = now();
    // The worker takes the buffer itself; the page keeps its own copy of the file for exports.
    const docx = new Uint8Array(bytes.slice(0));
    const inWorker = await analyseInWorker(source, bytes);
    const result = inWorker === undefined ? await analyzeDocx({ ...source, read: async () => bytes }) : inWorker;
    if (!result || !result.ok) return result;
    const done = now();
    measure(inHand, done);
    return { ok: true, value: { ...result.value, parsedMs: Math.max(1, Math.round(done - started)), docx } };
  };
  return {
    result: Promise.race([run(), cancelled$]).then((r) => (cancelled ? null : r)),
    cancel() {
      cancelled = true;
      settleHere();
      cancelAnalyses();
    },
  };
}

/** The name of the User Timing measure of each analysis, from the file's bytes in hand to the result. */
export const ANALYSIS_MEASURE = 'inkwren:analysis';

/** For tools that watch the page; an engine without measures loses nothing. */
function measure(start: number, end: number): void {
  try {
    performance.measure(ANALYSIS_MEASURE, { start, end });
  } catch {
    // Nothing to record.
  }
}

/** The worker's result; null when cancelled, undefined when no worker could take it. */
function analyseInWorker(source: DocSource, bytes: ArrayBuffer): Promise<AnalysisResult | null | undefined> {
  const target = analysisWorker();
  if (!target) return Promise.resolve(undefined);
  const id = (nextId += 1);
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    target.postMessage({ id, name: source.name, size: source.size, bytes } satisfies AnalysisRequest, [bytes]);
  });
}

function ownBuffer(data: ArrayBuffer | Uint8Array): ArrayBuffer {
  if (data instanceof ArrayBuffer) return data;
  if (data.byteOffset === 0 && data.byteLength === data.buffer.byteLength && data.buffer instanceof ArrayBuffer) {
    return data.buffer;
  }
  return data.slice().buffer as ArrayBuffer;
}
