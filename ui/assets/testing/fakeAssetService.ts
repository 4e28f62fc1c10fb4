import { afterAll, afterEach, beforeAll, expect } from 'vitest';
/**
 * A fake asset service for tests: a real HTTP server on loopback (port 0) that answers the four
 * requests from content the test sets, answers CORS preflights so a page of another origin can
 * call it, records every request with its headers, and refuses anything else loudly.
 */
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { createHash } from 'node:crypto';
import type { AddressInfo, Socket } from 'node:net';

export interface FakeAsset {
  bytes: Uint8Array;
  /** true: send Content-Length; false: stream without it; a number: send that value. */
  length?: boolean | number;
  /** Split the body into writes of this many bytes, to give the client several chunks. */
  chunkSize?: number;
  status?: number;
  /** Holds the rest of the body after the first write until this settles, to show progress midway. */
  gate?: Promise<void>;
}

export interface JsonAnswer {
  status?: number;
  body?: unknown;
  /** Sent as it stands instead of `body`, for answers that are not JSON. */
  raw?: string;
}

export interface FakeContent {
  health: JsonAnswer & { hang?: boolean };
  client: JsonAnswer;
  /** Channel → manifest answer. */
  manifests: Record<string, JsonAnswer>;
  /** "{id}/{version}" (decoded) → asset. */
  assets: Record<string, FakeAsset>;
  /** Path → fixed body, for release download addresses a page may open. */
  pages: Record<string, string>;
}

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
}

export interface FakeAssetService {
  url: string;
  content: FakeContent;
  requests: RecordedRequest[];
  /** Requests no route expected; tests assert this stays empty. */
  unexpected: string[];
  /** Resolves once a request for this path (query excluded) has arrived. */
  waitForRequest(path: string): Promise<RecordedRequest>;
  close(): Promise<void>;
}

export function sha256Hex(bytes: Uint8Array): string {
  return createHash('sha256').update(bytes).digest('hex');
}

export function emptyContent(): FakeContent {
  return {
    health: { body: { assets: 0, client: '0.7.0' } },
    client: { body: { latest: '0.7.0', minSupported: '0.5.0', notes: '', url: '' } },
    manifests: {},
    assets: {},
    pages: {},
  };
}

const corsHeaders = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET',
  'Access-Control-Allow-Headers': 'Accept, Authorization',
  'Access-Control-Max-Age': '0',
};

function sendJson(res: ServerResponse, answer: JsonAnswer): void {
  const text = answer.raw ?? JSON.stringify(answer.body ?? {});
  res.writeHead(answer.status ?? 200, { ...corsHeaders, 'Content-Type': 'application/json' });
  res.end(text);
}

async function sendAsset(res: ServerResponse, asset: FakeAsset): Promise<void> {
  const headers: Record<string, string> = { ...corsHeaders, 'Content-Type': 'application/octet-stream' };
  const length = asset.length ?? true;
  if (length === true) headers['Content-Length'] = String(asset.bytes.length);
  else if (typeof length === 'number') headers['Content-Length'] = String(length);
  res.writeHead(asset.status ?? 200, headers);
  const size = asset.chunkSize ?? asset.bytes.length;
  for (let at = 0; at < asset.bytes.length; at += size) {
    res.write(asset.bytes.subarray(at, at + size));
    // Let each write leave as its own chunk rather than be merged with the next one.
    await new Promise((resolve) => setImmediate(resolve));
    if (at === 0 && asset.gate) await asset.gate;
  }
  res.end();
}

export async function startFakeAssetService(content: FakeContent = emptyContent()): Promise<FakeAssetService> {
  const requests: RecordedRequest[] = [];
  const unexpected: string[] = [];
  const sockets = new Set<Socket>();
  const waiters: { path: string; resolve: (request: RecordedRequest) => void }[] = [];
  const service = { content } as { content: FakeContent };

  function refuse(req: IncomingMessage, res: ServerResponse): void {
    unexpected.push(`${req.method} ${req.url}`);
    res.writeHead(599, corsHeaders);
    res.end('unexpected request');
  }

  async function answer(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL('http://fake' + (req.url ?? '/'));
    const current = service.content;
    if (req.method === 'OPTIONS') {
      res.writeHead(204, corsHeaders);
      res.end();
      return;
    }
    if (req.method !== 'GET') return refuse(req, res);
    if (url.pathname === '/v1/health') {
      if (current.health.hang) return; // the head never comes
      return sendJson(res, current.health);
    }
    if (url.pathname === '/v1/client/latest') return sendJson(res, current.client);
    if (url.pathname === '/v1/assets/manifest') {
      const manifest = current.manifests[url.searchParams.get('channel') ?? ''];
      if (!manifest) return refuse(req, res);
      return sendJson(res, manifest);
    }
    const download = /^\/v1\/assets\/([^/]+)\/([^/]+)$/.exec(url.pathname);
    if (download) {
      const asset = current.assets[`${decodeURIComponent(download[1])}/${decodeURIComponent(download[2])}`];
      if (!asset) return refuse(req, res);
      return sendAsset(res, asset);
    }
    const page = current.pages[url.pathname];
    if (page !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page);
      return;
    }
    refuse(req, res);
  }

  const server = createServer((req, res) => {
    const recorded = { method: req.method ?? '', url: req.url ?? '', headers: req.headers };
    requests.push(recorded);
    const path = new URL('http://fake' + recorded.url).pathname;
    for (const waiter of waiters.filter((w) => w.path === path)) {
      waiters.splice(waiters.indexOf(waiter), 1);
      waiter.resolve(recorded);
    }
    answer(req, res).catch((error: unknown) => {
      unexpected.push(`${req.method} ${req.url}: ${String(error)}`);
      res.destroy();
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;

  return {
    url: `http://127.0.0.1:${port}`,
    get content() {
      return service.content;
    },
    set content(next) {
      service.content = next;
    },
    requests,
    unexpected,
    waitForRequest(path) {
      const seen = requests.find((r) => new URL('http://fake' + r.url).pathname === path);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve) => waiters.push({ path, resolve }));
    },
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** An address where nothing listens: a port just freed by a server of our own. */
export async function closedAddress(): Promise<string> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return `http://127.0.0.1:${port}`;
}

/**
 * One fake service for a test file: started before its tests, checked for unexpected requests and emptied
 * after each, closed at the end. Returns a getter, since the service exists only once started.
 */
export function useFakeAssetService(): () => FakeAssetService {
  let service: FakeAssetService;
  beforeAll(async () => {
    service = await startFakeAssetService();
  });
  afterEach(() => {
    expect(service.unexpected).toEqual([]);
    service.content = emptyContent();
    service.requests.length = 0;
  });
  afterAll(() => service.close());
  return () => service;
}
