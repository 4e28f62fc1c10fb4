import { describe, expect, it } from 'vitest';
import {
  browserNet,
  checkHealth,
  downloadAsset,
  fetchLatestClient,
  fetchManifest,
  verifySha256,
  type NetEnv,
} from './client';
import type { AssetManifestItem, ServerConfig } from './versions';
import { closedAddress, sha256Hex, useFakeAssetService } from './testing/fakeAssetService';

const service = useFakeAssetService();

const cfgFor = (fields: Partial<ServerConfig> = {}): ServerConfig => ({
  baseUrl: service().url,
  token: '',
  channel: 'stable',
  ...fields,
});

const bytesOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7) % 251);

const itemFor = (bytes: Uint8Array, fields: Partial<AssetManifestItem> = {}): AssetManifestItem => ({
  id: 'kb-xw',
  kind: 'kb',
  name: '新闻学知识库',
  version: '3.3.0',
  size: bytes.length,
  sha256: sha256Hex(bytes),
  notes: '',
  releasedAt: '2024-10-01',
  ...fields,
});

/** A monotonic clock and one-shot timers that move only when the test says so. */
function fakeClock(): NetEnv & { advance(ms: number): void } {
  let now = 1000;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let nextId = 0;
  return {
    fetch: browserNet().fetch,
    now: () => now,
    setTimeout(run, ms) {
      timers.push({ at: now + ms, run, id: ++nextId });
      return nextId;
    },
    clearTimeout(handle) {
      timers = timers.filter((t) => t.id !== handle);
    },
    advance(ms) {
      now += ms;
      const due = timers.filter((t) => t.at <= now);
      timers = timers.filter((t) => t.at > now);
      for (const timer of due) timer.run();
    },
  };
}

describe('wire protocol', () => {
  it.each([
    ['no token', '', undefined],
    ['a token', 'tok en', 'Bearer tok en'],
  ])('sends Accept and, with %s, the bearer header on every request', async (_case, token, authorization) => {
    const bytes = bytesOf(10);
    service().content.manifests.stable = { body: { items: [], at: '' } };
    service().content.assets['kb-xw/3.3.0'] = { bytes };
    const cfg = cfgFor({ token });
    await checkHealth(cfg);
    await fetchLatestClient(cfg);
    await fetchManifest(cfg);
    await downloadAsset(cfg, itemFor(bytes), () => undefined);
    expect(service().requests).toHaveLength(4);
    for (const request of service().requests) {
      expect(request.method).toBe('GET');
      expect(request.headers.accept).toBe('application/json');
      expect(request.headers.authorization).toBe(authorization);
    }
  });

  it('asks the same paths with or without one trailing slash on the base, and keeps one of "//"', async () => {
    service().content.manifests.beta = { body: { items: [], at: '' } };
    await fetchManifest(cfgFor({ channel: 'beta' }));
    await fetchManifest(cfgFor({ baseUrl: service().url + '/', channel: 'beta' }));
    await fetchLatestClient(cfgFor({ baseUrl: service().url + '//' }));
    expect(service().requests.map((r) => r.url)).toEqual([
      '/v1/assets/manifest?channel=beta',
      '/v1/assets/manifest?channel=beta',
      '//v1/client/latest',
    ]);
    expect(service().unexpected.splice(0)).toEqual(['GET //v1/client/latest']);
  });

  it('reaches an asset whose id and version need escaping', async () => {
    const bytes = bytesOf(3);
    service().content.assets['kb/新闻 1/2.0 beta'] = { bytes };
    const result = await downloadAsset(cfgFor(), itemFor(bytes, { id: 'kb/新闻 1', version: '2.0 beta' }), () => {});
    expect(result.ok).toBe(true);
    expect(service().requests[0].url).toBe('/v1/assets/kb%2F%E6%96%B0%E9%97%BB%201/2.0%20beta');
  });
});

describe('failures carry the user-facing message', () => {
  it.each([
    [404, 'HTTP 404'],
    [503, 'HTTP 503'],
  ])('fails the manifest and the client release on status %i', async (status, message) => {
    service().content.manifests.stable = { status, body: { items: [] } };
    service().content.client = { status, body: {} };
    expect(await fetchManifest(cfgFor())).toEqual({ ok: false, message });
    expect(await fetchLatestClient(cfgFor())).toEqual({ ok: false, message });
  });

  it('fails a manifest answer without items instead of showing an empty list', async () => {
    service().content.manifests.stable = { body: { assets: [] } };
    expect((await fetchManifest(cfgFor())).ok).toBe(false);
  });

  it('fails a body that is not JSON with the parser message', async () => {
    service().content.manifests.stable = { raw: '<html>busy</html>' };
    const answer = await fetchManifest(cfgFor());
    expect(answer).toEqual({ ok: false, message: expect.stringMatching(/JSON/) });
  });

  it('fails, rather than throws, for a stored channel that cannot be encoded', async () => {
    expect(await fetchManifest(cfgFor({ channel: 'beta\ud800' }))).toEqual({ ok: false, message: expect.any(String) });
  });

  it('names the address to check, not the engine text, when nothing listens', async () => {
    const cfg = cfgFor({ baseUrl: await closedAddress() });
    const answer = await fetchManifest(cfg);
    expect(answer).toEqual({
      ok: false,
      message: `无法连接 ${new URL(cfg.baseUrl).host}：请检查服务地址、网络，以及资产服务是否已启动`,
    });
  });

  it.each(['sécret\u2028token', 'line\nbreak', 'nul\0byte'])(
    'never puts the token %j into a failure message',
    async (token) => {
      const answer = await fetchManifest(cfgFor({ token }));
      expect(answer.ok).toBe(false);
      expect(!answer.ok && answer.message).not.toContain(token);
    },
  );

  it.each([
    [404, '下载失败 HTTP 404'],
    [503, '下载失败 HTTP 503'],
  ])('fails a download on status %i', async (status, message) => {
    service().content.assets['kb-xw/3.3.0'] = { bytes: bytesOf(4), status };
    expect(await downloadAsset(cfgFor(), itemFor(bytesOf(4)), () => {})).toEqual({ ok: false, message });
  });
});

describe('download progress', () => {
  async function download(bytes: Uint8Array, length: boolean | number, size: number) {
    service().content.assets['kb-xw/3.3.0'] = { bytes, length, chunkSize: 1000 };
    const reports: number[] = [];
    const result = await downloadAsset(cfgFor(), itemFor(bytes, { size }), (p) => reports.push(p));
    return { result, reports };
  }

  it('reports rising percents up to 99 and 100 only at the end, with a known length', async () => {
    const bytes = bytesOf(10_000);
    const { result, reports } = await download(bytes, true, 0);
    expect(result).toEqual({ ok: true, value: bytes });
    expect(reports.at(-1)).toBe(100);
    expect(reports.slice(0, -1).every((p) => p <= 99)).toBe(true);
    expect(reports.length).toBeGreaterThan(2);
    expect([...reports].sort((a, b) => a - b)).toEqual(reports);
  });

  it('uses the item size when the response carries no length', async () => {
    const bytes = bytesOf(4000);
    const { reports } = await download(bytes, false, 4000);
    expect(reports.length).toBeGreaterThan(2);
    expect(reports.at(-1)).toBe(100);
  });

  it.each([
    ['no length and no size', 4000, false, 0],
    ['a Content-Length of 0 despite a size', 0, 0, 4000],
  ])('reports only 100, at the end, with %s', async (_case, sent, length, size) => {
    const bytes = bytesOf(sent);
    const { result, reports } = await download(bytes, length, size);
    expect(reports).toEqual([100]);
    expect(result.ok && result.value).toEqual(bytes);
  });

  it('stays at 99 when more bytes arrive than expected, until the stream ends', async () => {
    const bytes = bytesOf(5000);
    const { result, reports } = await download(bytes, false, 1000);
    expect(reports.slice(0, -1)).toEqual(Array(reports.length - 1).fill(99));
    expect(reports.at(-1)).toBe(100);
    expect(result.ok && result.value.length).toBe(5000);
  });

  it('returns one buffer of exactly the received bytes, not a pooled or padded one', async () => {
    const bytes = bytesOf(2500);
    const { result } = await download(bytes, false, 0);
    expect(result.ok && result.value.buffer.byteLength).toBe(2500);
    expect(result.ok && sha256Hex(result.value)).toBe(sha256Hex(bytes));
  });
});

describe('verifySha256', () => {
  const bytes = bytesOf(100);
  it.each([
    ['the lower-case digest', sha256Hex(bytes), true],
    ['the digest in upper case', sha256Hex(bytes).toUpperCase(), true],
    ['the digest with a trailing blank', sha256Hex(bytes) + ' ', false],
    ['the digest of other bytes', sha256Hex(bytesOf(101)), false],
    ['an empty text', '', false],
  ])('accepts %s: %s', async (_case, expected, matches) => {
    expect(await verifySha256(bytes, expected)).toBe(matches);
  });
});

describe('checkHealth', () => {
  it('reports the asset count and client version of a healthy service', async () => {
    service().content.health = { body: { assets: 12, client: '0.8.0' } };
    const health = await checkHealth(cfgFor());
    expect(health).toMatchObject({ ok: true, assets: 12, client: { latest: '0.8.0', notes: '', url: '' } });
    expect(health.ms).toBeGreaterThanOrEqual(0);
  });

  it('gives "HTTP 503" for a service answering 503', async () => {
    service().content.health = { status: 503, body: {} };
    expect(await checkHealth(cfgFor())).toMatchObject({ ok: false, error: 'HTTP 503' });
  });

  it('gives ok no with the facility message when nothing listens', async () => {
    const health = await checkHealth(cfgFor({ baseUrl: await closedAddress() }));
    expect(health).toMatchObject({ ok: false, error: expect.stringMatching(/\S/) });
  });

  it('gives up after 6000 ms when the response head never comes', async () => {
    service().content.health = { hang: true };
    const clock = fakeClock();
    const pending = checkHealth(cfgFor(), clock);
    await service().waitForRequest('/v1/health');
    clock.advance(5999);
    clock.advance(1);
    const health = await pending;
    expect(health).toMatchObject({ ok: false, ms: 6000, error: expect.stringMatching(/\S/) });
  });

  it('does not cancel once the head has arrived, however long the clock runs afterwards', async () => {
    service().content.health = { body: { assets: 3, client: '0.7.0' } };
    const clock = fakeClock();
    const health = await checkHealth(cfgFor(), clock);
    clock.advance(10_000);
    expect(health).toMatchObject({ ok: true, ms: 0, assets: 3 });
  });
});
