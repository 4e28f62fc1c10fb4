/**
 * A stand-in for the review service's packs on its fixed address, for asset center tests that are
 * about the asset service: it starts with the five packs shipped with the app, takes every pack handed
 * to it but those `refuse` names, and lists them. It fails loudly (status 500, recorded in `unexpected`)
 * on any other request.
 */
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { builtinInstalled, builtinKinds } from '../assets/versions';

export interface FakeReviewPacksService {
  /** "PUT kb-xw@3.3.0" for every installation handed over. */
  handed: string[];
  unexpected: string[];
  /** Asset id → the message an installation of it is refused with (422), as the service words it. */
  refuse: Record<string, string>;
  /** Forgets every pack handed over, so each test starts from the shipped state. */
  reset(): void;
  close(): Promise<void>;
}

interface Held {
  kind: string;
  id: string;
  version: string;
  name: string;
  installed: boolean;
  shipped: string | null;
}

export async function startFakeReviewPacksService(
  port = 8788,
  waitForPortMs = 60_000,
): Promise<FakeReviewPacksService> {
  const held: Held[] = [];
  const shipped = (): Held[] =>
    Object.entries(builtinInstalled).map(([id, version]) => ({
      kind: builtinKinds[id],
      id,
      version,
      name: id,
      installed: false,
      shipped: version,
    }));
  held.push(...shipped());
  const service: Pick<FakeReviewPacksService, 'handed' | 'unexpected' | 'refuse'> = {
    handed: [],
    unexpected: [],
    refuse: {},
  };
  const answer = (req: IncomingMessage, res: ServerResponse, status: number, body?: unknown) => {
    res.writeHead(status, {
      'Access-Control-Allow-Origin': req.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'GET, PUT, DELETE, OPTIONS',
      'Access-Control-Allow-Headers': 'Authorization, Content-Type, X-Pack-SHA256',
      'Content-Type': 'application/json',
    });
    res.end(body === undefined ? undefined : JSON.stringify(body));
  };
  const server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      const [, , , id, version] = (req.url ?? '').split('/');
      if (req.method === 'OPTIONS') return answer(req, res, 204);
      if (req.method === 'GET' && req.url === '/v1/packs') return answer(req, res, 200, { packs: held });
      if (req.method === 'PUT' && req.url?.startsWith('/v1/packs/') && id && version) {
        service.handed.push(`PUT ${id}@${version}`);
        const refusal = service.refuse[id];
        if (refusal) return answer(req, res, 422, { code: 'invalid_pack', message: refusal });
        const at = held.findIndex((p) => p.id === id);
        const pack = { kind: 'kb', id, version, name: id, installed: true, shipped: null };
        if (at >= 0) held[at] = pack;
        else held.push(pack);
        return answer(req, res, 200, { packs: held });
      }
      service.unexpected.push(`${req.method} ${req.url}`);
      answer(req, res, 500, { code: 'unexpected', message: `unexpected ${req.method} ${req.url}` });
    });
  });
  const giveUpAt = Date.now() + waitForPortMs;
  for (;;) {
    const error = await new Promise<NodeJS.ErrnoException | undefined>((resolve) => {
      server.once('error', resolve);
      server.listen(port, '127.0.0.1', () => resolve(undefined));
    });
    if (!error) break;
    if (error.code !== 'EADDRINUSE' || Date.now() > giveUpAt) throw error;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return {
    ...service,
    reset() {
      held.length = 0;
      held.push(...shipped());
      service.handed.length = 0;
      for (const id of Object.keys(service.refuse)) delete service.refuse[id];
    },
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
