/**
 * Requests to the asset service. Every operation takes the settings it is given (possibly edited and
 * not yet saved) and answers with a result instead of throwing; the message is what the user sees.
 */
import { addressOf, connectionMessage, isNetworkFailure, type Result } from '../records';
import {
  downloadPercent,
  downloadUrl,
  healthUrl,
  latestClientUrl,
  manifestUrl,
  readClientRelease,
  readManifest,
  requestHeaders,
  type AssetManifest,
  type AssetManifestItem,
  type ClientRelease,
  type HealthResult,
  type ServerConfig,
} from './versions';

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/** The facilities the requests use; tests hand in a fake clock. */
export interface NetEnv {
  fetch: FetchLike;
  /** Monotonic milliseconds. */
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const healthTimeLimitMs = 6000;

/** Resolved on each call so that fakes installed later still take effect. */
export function browserNet(): NetEnv {
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    now: () => performance.now(),
    setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

/** A facility's message, with the token blanked should an engine ever echo a header value. */
function failureText(error: unknown, cfg: ServerConfig): string {
  // Engines word an unreachable server in English ("Failed to fetch", "Load failed").
  if (isNetworkFailure(error))
    return connectionMessage(addressOf(cfg.baseUrl), '请检查服务地址、网络，以及资产服务是否已启动');
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return cfg.token === '' ? message : message.split(cfg.token).join('***');
}

/** Frees the connection of an answer whose body is not wanted. */
function discardBody(response: Response): void {
  response.body?.cancel().catch((error: unknown) => {
    // Cancelling an already finished or broken stream has nothing left to release.
    void error;
  });
}

function get(url: string, cfg: ServerConfig, net: NetEnv, signal?: AbortSignal): Promise<Response> {
  return net.fetch(url, { method: 'GET', headers: requestHeaders(cfg), signal });
}

/** The address is built inside the guard: a record holding a lone surrogate cannot be encoded. */
async function getJson(url: () => string, cfg: ServerConfig, net: NetEnv): Promise<Result<unknown>> {
  try {
    const response = await get(url(), cfg, net);
    if (!response.ok) {
      discardBody(response);
      return { ok: false, message: `HTTP ${response.status}` };
    }
    return { ok: true, value: JSON.parse(await response.text()) };
  } catch (error) {
    return { ok: false, message: failureText(error, cfg) };
  }
}

/**
 * Only the response head is bound by the time limit: a slow body after a prompt head still counts,
 * and `ms` covers everything up to the result.
 */
export async function checkHealth(cfg: ServerConfig, net: NetEnv = browserNet()): Promise<HealthResult> {
  const started = net.now();
  const elapsed = () => Math.round(net.now() - started);
  const controller = new AbortController();
  const timer = net.setTimeout(() => controller.abort(), healthTimeLimitMs);
  try {
    let response: Response;
    try {
      response = await get(healthUrl(cfg), cfg, net, controller.signal);
    } finally {
      net.clearTimeout(timer);
    }
    if (!response.ok) {
      discardBody(response);
      return { ok: false, ms: elapsed(), error: `HTTP ${response.status}` };
    }
    const body: unknown = JSON.parse(await response.text());
    const fields = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
    return {
      ok: true,
      ms: elapsed(),
      assets: typeof fields.assets === 'number' ? fields.assets : undefined,
      client: { ...readClientRelease({}), latest: typeof fields.client === 'string' ? fields.client : '' },
    };
  } catch (error) {
    return { ok: false, ms: elapsed(), error: failureText(error, cfg) || '网络不可达' };
  }
}

export async function fetchLatestClient(cfg: ServerConfig, net: NetEnv = browserNet()): Promise<Result<ClientRelease>> {
  const answer = await getJson(() => latestClientUrl(cfg), cfg, net);
  return answer.ok ? { ok: true, value: readClientRelease(answer.value) } : answer;
}

export async function fetchManifest(cfg: ServerConfig, net: NetEnv = browserNet()): Promise<Result<AssetManifest>> {
  const answer = await getJson(() => manifestUrl(cfg), cfg, net);
  return answer.ok ? readManifest(answer.value) : answer;
}

/** A present header decides, even when it reads 0; a header that is no number disables reports. */
function expectedLength(response: Response, item: AssetManifestItem): number {
  const header = response.headers.get('Content-Length');
  if (header !== null && header.trim() !== '') return Number(header);
  return item.size || 0;
}

function joinChunks(chunks: readonly Uint8Array[], total: number): Uint8Array {
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.length;
  }
  return bytes;
}

/**
 * Streams the asset so progress can be shown. Chunks are collected and copied once, at the end,
 * into a buffer of exactly the received length. 100 is reported only when the stream has ended.
 */
export async function downloadAsset(
  cfg: ServerConfig,
  item: AssetManifestItem,
  onProgress: (percent: number) => void,
  net: NetEnv = browserNet(),
): Promise<Result<Uint8Array>> {
  try {
    const response = await get(downloadUrl(cfg, item), cfg, net);
    if (!response.ok) {
      discardBody(response);
      return { ok: false, message: `下载失败 HTTP ${response.status}` };
    }
    if (!response.body) return { ok: true, value: new Uint8Array(await response.arrayBuffer()) };
    const expected = expectedLength(response, item);
    const reader = response.body.getReader();
    const chunks: Uint8Array[] = [];
    let received = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.length === 0) continue;
      chunks.push(value);
      received += value.length;
      if (expected > 0) onProgress(downloadPercent(received, expected));
    }
    const bytes = joinChunks(chunks, received);
    onProgress(100);
    return { ok: true, value: bytes };
  } catch (error) {
    return { ok: false, message: failureText(error, cfg) };
  }
}

function hex(digest: ArrayBuffer): string {
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Exact comparison after lower-casing the expected text; surrounding blanks are not forgiven. */
export async function verifySha256(bytes: Uint8Array, expected: string): Promise<boolean> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('当前环境无法计算 SHA-256');
  return hex(await subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>)) === expected.toLowerCase();
}
