import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadInstalledVersions, loadServerConfig, recordInstalledVersion, saveServerConfig } from './records';
import type { KeyValueStore } from '../records/keyValueStore';
import { createBridgeSecretStore, createMemorySecretStore, secretBridgePath } from './secrets';
import { builtinInstalled, installedKey, serverKey } from './versions';
import { closedAddress } from './testing/fakeAssetService';

function memoryStorage(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
  };
}

const brokenStorage: KeyValueStore = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

/** The host's secret bridge as a loopback server with a switchable secret service. */
async function startFakeBridge() {
  const state = { token: undefined as string | undefined, available: true, unexpected: [] as string[] };
  const server = createServer((req, res) => {
    if (req.url !== secretBridgePath) {
      state.unexpected.push(`${req.method} ${req.url}`);
      res.writeHead(599).end();
      return;
    }
    if (!state.available) return void res.writeHead(503).end();
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      if (req.method === 'GET') {
        if (state.token === undefined) res.writeHead(404).end();
        else res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' }).end(state.token);
      } else if (req.method === 'PUT') {
        state.token = Buffer.concat(chunks).toString('utf8');
        res.writeHead(204).end();
      } else if (req.method === 'DELETE') {
        state.token = undefined;
        res.writeHead(204).end();
      } else {
        state.unexpected.push(`${req.method} ${req.url}`);
        res.writeHead(599).end();
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { state, url, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

let bridge: Awaited<ReturnType<typeof startFakeBridge>>;
beforeAll(async () => {
  bridge = await startFakeBridge();
});
afterEach(() => {
  expect(bridge.state.unexpected).toEqual([]);
  Object.assign(bridge.state, { token: undefined, available: true });
});
afterAll(() => bridge.close());

const bridgeStore = () => createBridgeSecretStore((input, init) => fetch(bridge.url + input, init));

describe('protected token storage', () => {
  it('moves a clear-text token of an older record to the secret store at the next save', async () => {
    const storage = memoryStorage({
      [serverKey]: JSON.stringify({ baseUrl: 'http://assets.local', channel: 'beta', token: 'old-clear' }),
    });
    const secrets = bridgeStore();
    const cfg = await loadServerConfig(secrets, storage);
    expect(cfg).toMatchObject({ baseUrl: 'http://assets.local', channel: 'beta', token: 'old-clear' });

    await saveServerConfig(cfg, secrets, storage);
    expect(bridge.state.token).toBe('old-clear');
    expect(storage.data.get(serverKey)).not.toContain('old-clear');
    expect(await loadServerConfig(bridgeStore(), storage)).toMatchObject({ channel: 'beta', token: 'old-clear' });
  });

  it('prefers the protected token over a clear-text one left behind by an interrupted save', async () => {
    bridge.state.token = 'protected';
    const storage = memoryStorage({ [serverKey]: JSON.stringify({ token: 'stale' }) });
    expect((await loadServerConfig(bridgeStore(), storage)).token).toBe('protected');
  });

  it('removes the stored token when the token is cleared', async () => {
    bridge.state.token = 'protected';
    const storage = memoryStorage();
    await saveServerConfig({ baseUrl: 'http://a', channel: 'stable', token: '' }, bridgeStore(), storage);
    expect(bridge.state.token).toBeUndefined();
    expect((await loadServerConfig(bridgeStore(), storage)).token).toBe('');
  });

  it('keeps the token in memory for the run when the host has no secret store (503)', async () => {
    bridge.state.available = false;
    const storage = memoryStorage();
    const secrets = bridgeStore();
    await saveServerConfig({ baseUrl: 'http://a', channel: 'stable', token: 'run-only' }, secrets, storage);
    expect(await secrets.read()).toBe('run-only');
    expect([...storage.data.values()].join()).not.toContain('run-only');
    expect(await bridgeStore().read()).toBeUndefined();
  });

  it('keeps the token in memory when the bridge cannot be reached at all', async () => {
    const base = await closedAddress();
    const secrets = createBridgeSecretStore((input, init) => fetch(base + input, init));
    await secrets.write('offline');
    expect(await secrets.read()).toBe('offline');
  });

  it('reads no token outside the app until one is entered in this run', async () => {
    const secrets = createMemorySecretStore();
    expect(await secrets.read()).toBeUndefined();
    await secrets.write('typed');
    expect(await secrets.read()).toBe('typed');
  });
});

describe('records under a broken storage', () => {
  it('reads the defaults and saves without throwing', async () => {
    const secrets = createMemorySecretStore();
    expect(await loadServerConfig(secrets, brokenStorage)).toEqual({
      baseUrl: 'http://127.0.0.1:8787',
      token: '',
      channel: 'stable',
    });
    await expect(saveServerConfig({ baseUrl: 'x', token: '', channel: 'beta' }, secrets, brokenStorage)).resolves.toBe(
      undefined,
    );
    expect(loadInstalledVersions(brokenStorage)).toEqual(builtinInstalled);
  });

  it('still returns the new installed map when it cannot be written', () => {
    expect(recordInstalledVersion('kb-xw', '3.3.0', brokenStorage)).toEqual({ ...builtinInstalled, 'kb-xw': '3.3.0' });
  });
});

describe('recordInstalledVersion', () => {
  it('keeps both entries when two installations finish one after the other', () => {
    const storage = memoryStorage();
    recordInstalledVersion('kb-xw', '3.3.0', storage);
    const map = recordInstalledVersion('kb-new', '0.1.0', storage);
    expect(map).toMatchObject({ 'kb-xw': '3.3.0', 'kb-new': '0.1.0' });
    expect(JSON.parse(storage.data.get(installedKey)!)).toEqual(map);
  });
});
