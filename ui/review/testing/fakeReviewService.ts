// A stand-in review service for tests: a real HTTP server on the fixed loopback port
// that answers from a script, records every request, and refuses loudly (500 plus a
// recorded complaint) any request the script did not expect.

import { createServer, type IncomingHttpHeaders, type IncomingMessage, type ServerResponse } from 'node:http';
import type { Socket } from 'node:net';

// Captured at load, before a test installs fake timers: waiting for the port is real time.
const realSetTimeout = globalThis.setTimeout;

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: Buffer;
  /** Date.now() when the request arrived: the fake clock's time under fake timers. */
  at: number;
}

export interface Reply {
  status: number;
  /** An object is sent as JSON; a string is sent as it stands. */
  body?: unknown;
  /** The answer is held until this settles (never settling: the service never answers). */
  wait?: Promise<unknown>;
}

export type Script = Reply | ((request: RecordedRequest) => Reply);

export interface FakeReviewService {
  readonly requests: RecordedRequest[];
  readonly preflights: RecordedRequest[];
  /** Requests nobody scripted; a test that ends with any of these has gone wrong. */
  readonly unexpected: string[];
  /** Queues answers to POST /v1/reviews, one per submission. */
  answerSubmissions(...replies: Script[]): void;
  /** Queues answers to GET /v1/reviews/{id}, one per status request of that review. */
  answerStatus(reviewId: string, ...replies: Script[]): void;
  /** Answers every further status request of the review the same way. */
  answerStatusAlways(reviewId: string, reply: Script): void;
  /** Requests whose answer is being held back right now. */
  readonly held: () => number;
  /** Resolves once `count` requests (preflights not counted) have arrived. */
  requestCount(count: number): Promise<void>;
  /** Forgets scripts and records, and drops held answers. */
  reset(): Promise<void>;
  close(): Promise<void>;
}

export const never: Promise<never> = new Promise<never>(() => undefined);

const port = 8788;

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function cors(res: ServerResponse): void {
  // No connection outlives its answer, so dropping held answers between tests never breaks a pooled one.
  res.setHeader('Connection', 'close');
  res.setHeader('Access-Control-Allow-Origin', '*');
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
  res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, Idempotency-Key');
  res.setHeader('Access-Control-Allow-Private-Network', 'true');
}

async function listenWithRetry(server: ReturnType<typeof createServer>, deadlineMs = 120_000): Promise<void> {
  const giveUpAt = Date.now() + deadlineMs;
  for (;;) {
    try {
      await new Promise<void>((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
          server.off('error', reject);
          resolve();
        });
      });
      return;
    } catch (error) {
      // Another test file may still hold the fixed port; wait for it to let go.
      if ((error as NodeJS.ErrnoException).code !== 'EADDRINUSE' || Date.now() > giveUpAt) throw error;
      await new Promise((resolve) => realSetTimeout(resolve, 100));
    }
  }
}

export async function startFakeReviewService(): Promise<FakeReviewService> {
  const requests: RecordedRequest[] = [];
  const preflights: RecordedRequest[] = [];
  const unexpected: string[] = [];
  let submissions: Script[] = [];
  let statuses = new Map<string, Script[]>();
  let standing = new Map<string, Script>();
  let waiters: { count: number; resolve: () => void }[] = [];
  let generation = 0;
  const holding = new Set<object>();
  const sockets = new Set<Socket>();

  function pick(request: RecordedRequest): Script | undefined {
    if (request.method === 'POST' && request.path === '/v1/reviews') return submissions.shift();
    const match = /^\/v1\/reviews\/([^/]+)$/.exec(request.path);
    if (request.method === 'GET' && match) {
      const id = decodeURIComponent(match[1]);
      return statuses.get(id)?.shift() ?? standing.get(id);
    }
    return undefined;
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const body = await readBody(req);
    const request: RecordedRequest = {
      method: req.method ?? '',
      path: req.url ?? '',
      headers: req.headers,
      body,
      at: Date.now(),
    };
    cors(res);
    if (request.method === 'OPTIONS') {
      preflights.push(request);
      res.writeHead(204).end();
      return;
    }
    // The app asks for health only to choose an estimate; this stand-in does not claim to be the real service.
    if (request.method === 'GET' && request.path === '/v1/health') {
      res.writeHead(404).end();
      return;
    }
    requests.push(request);
    for (const waiter of waiters.filter((w) => requests.length >= w.count)) waiter.resolve();
    waiters = waiters.filter((w) => requests.length < w.count);

    const script = pick(request);
    if (!script) {
      const complaint = `unexpected ${request.method} ${request.path}`;
      unexpected.push(complaint);
      console.error(`[fake review service] ${complaint}`);
      res.writeHead(500, { 'Content-Type': 'text/plain' }).end(complaint);
      return;
    }
    const reply = typeof script === 'function' ? script(request) : script;
    const asked = generation;
    if (reply.wait) {
      const token = {};
      holding.add(token);
      // A client that gives up closes the connection; its answer is no longer held.
      res.once('close', () => holding.delete(token));
      try {
        await reply.wait;
      } finally {
        holding.delete(token);
      }
    }
    if (asked !== generation || res.destroyed) return;
    const text =
      reply.body === undefined ? '' : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
    const type = typeof reply.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8';
    res.writeHead(reply.status, text === '' ? {} : { 'Content-Type': type }).end(text);
  }

  const server = createServer((req, res) => {
    handle(req, res).catch((error: unknown) => {
      unexpected.push(`handler failed: ${String(error)}`);
      res.destroy();
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await listenWithRetry(server);

  return {
    requests,
    preflights,
    unexpected,
    held: () => holding.size,
    answerSubmissions: (...replies) => submissions.push(...replies),
    answerStatus: (reviewId, ...replies) => statuses.set(reviewId, [...(statuses.get(reviewId) ?? []), ...replies]),
    answerStatusAlways: (reviewId, reply) => standing.set(reviewId, reply),
    requestCount: (count) =>
      requests.length >= count ? Promise.resolve() : new Promise((resolve) => waiters.push({ count, resolve })),
    reset() {
      generation++;
      requests.length = 0;
      preflights.length = 0;
      unexpected.length = 0;
      submissions = [];
      statuses = new Map();
      standing = new Map();
      waiters = [];
      holding.clear();
      if (sockets.size === 0) return Promise.resolve();
      for (const socket of sockets) socket.destroy();
      // Give the client a moment to see the connections close, so it never reuses a dead one.
      return new Promise((resolve) => realSetTimeout(resolve, 50));
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise<void>((resolve, reject) => server.close((error) => (error ? reject(error) : resolve())));
    },
  };
}
