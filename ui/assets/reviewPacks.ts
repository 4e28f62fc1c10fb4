/**
 * The packs the local review service reviews with. A verified download is handed to it; the service
 * checks the digest again, validates the pack with the loader it starts with, keeps it in the user's
 * data folder and reviews with it from then on. Rolling back removes the user's copy, and the version
 * shipped with the app serves again. Every answer lists what the service holds now.
 */
import { authorization, readHostConnection, type ConnectService, type ServiceConnection } from '../review/connection';
import type { Result } from '../records/result';

/** One pack in use by the review service. */
export interface ServicePack {
  readonly kind: string;
  readonly id: string;
  readonly version: string;
  readonly name: string;
  /** Installed by the user, so it can be rolled back. */
  readonly installed: boolean;
  /** The version shipped with the app, when there is one. */
  readonly shipped?: string;
  /** What it contributes to a review: rules, and term groups of its term lists (absent from older services). */
  readonly rules?: number;
  readonly termGroups?: number;
}

/** The kinds the review service reviews with; other assets are only recorded. */
export const serviceKinds: readonly string[] = ['skill', 'norm', 'kb'];

export interface ReviewPacksClient {
  list(): Promise<Result<ServicePack[]>>;
  install(id: string, version: string, sha256: string, bytes: Uint8Array): Promise<Result<ServicePack[]>>;
  remove(id: string): Promise<Result<ServicePack[]>>;
}

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

const count = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0;

function readPack(raw: unknown): ServicePack[] {
  if (typeof raw !== 'object' || raw === null) return [];
  const p = raw as Record<string, unknown>;
  if (typeof p.id !== 'string' || typeof p.version !== 'string') return [];
  return [
    {
      kind: typeof p.kind === 'string' ? p.kind : '',
      id: p.id,
      version: p.version,
      name: typeof p.name === 'string' ? p.name : p.id,
      installed: p.installed === true,
      ...(typeof p.shipped === 'string' ? { shipped: p.shipped } : {}),
      ...(count(p.rules) ? { rules: p.rules } : {}),
      ...(count(p.termGroups) ? { termGroups: p.termGroups } : {}),
    },
  ];
}

/** The service's own message on a refusal ("评审包 … 未通过校验：…"), else the status. */
async function answerOf(response: Response): Promise<Result<ServicePack[]>> {
  const text = await response.text();
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch (error) {
    void error;
    body = undefined;
  }
  const fields = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  if (!response.ok) {
    const message = typeof fields.message === 'string' && fields.message !== '' ? fields.message : '';
    return { ok: false, message: message || `评审服务拒绝了请求（HTTP ${response.status}）` };
  }
  return { ok: true, value: Array.isArray(fields.packs) ? fields.packs.flatMap(readPack) : [] };
}

/**
 * `service` is where the review service is and its credential: by default what the host names
 * (the fixed address without a host), or an address of its own without a credential.
 */
export function createReviewPacksClient(
  fetch: FetchLike = (input, init) => globalThis.fetch(input, init),
  service: ConnectService | string = () => readHostConnection(fetch),
): ReviewPacksClient {
  const notRunning = { ok: false, message: '本机评审服务未运行，资产没有装入评审' } as const;
  const connect = async (): Promise<ServiceConnection | null> => {
    if (typeof service === 'string') return { url: service, token: null };
    const connection = await service();
    return connection.ok ? connection.value : null;
  };
  const call = async (path: string, init: RequestInit): Promise<Result<ServicePack[]>> => {
    try {
      const connection = await connect();
      if (!connection) return notRunning;
      const headers = { ...(init.headers as Record<string, string> | undefined), ...authorization(connection) };
      return await answerOf(await fetch(`${connection.url}/v1/packs${path}`, { ...init, headers }));
    } catch (error) {
      void error;
      return notRunning;
    }
  };
  return {
    list: () => call('', { method: 'GET' }),
    install: (id, version, sha256, bytes) =>
      call(`/${encodeURIComponent(id)}/${encodeURIComponent(version)}`, {
        method: 'PUT',
        headers: { 'Content-Type': 'application/octet-stream', 'X-Pack-SHA256': sha256.toLowerCase() },
        body: bytes as Uint8Array<ArrayBuffer>,
      }),
    remove: (id) => call(`/${encodeURIComponent(id)}`, { method: 'DELETE' }),
  };
}

/** The installed-versions entries the service's list vouches for. */
export function versionsHeld(packs: readonly ServicePack[]): Record<string, string> {
  return Object.fromEntries(packs.map((p) => [p.id, p.version]));
}
