import { describe, expect, it } from 'vitest';
import { createAssetSyncState } from './assetSync';
import type { KeyValueStore } from '../records/keyValueStore';
import { createMemorySecretStore, type SecretStore } from './secrets';
import { installedKey, serverKey, syncedKey, type AssetManifestItem } from './versions';
import { closedAddress, sha256Hex, useFakeAssetService } from './testing/fakeAssetService';
import { fakeReviewPacks, type FakeReviewPacks } from './testing/fakeReviewPacks';

const service = useFakeAssetService();
/** This machine's clock at every synchronisation of a test, unless the test sets its own. */
const syncClock = new Date(2026, 11, 17, 9, 41, 5);

function memoryStorage(initial: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return { data, getItem: (key) => data.get(key) ?? null, setItem: (key, value) => void data.set(key, value) };
}

/** Holds the settings record but refuses every write, like a full storage. */
const readOnlyStorage = (): KeyValueStore => ({
  getItem: (key) => (key === serverKey ? JSON.stringify({ baseUrl: service().url }) : null),
  setItem() {
    throw new Error('QuotaExceededError');
  },
});

const bytesOf = (length: number, seed = 1) => Uint8Array.from({ length }, (_, i) => (i * seed + 3) % 256);

function asset(id: string, kind: string, version: string, bytes: Uint8Array): AssetManifestItem {
  return {
    id,
    kind,
    name: `资产 ${id}`,
    version,
    size: bytes.length,
    sha256: sha256Hex(bytes),
    notes: '',
    releasedAt: '2024-10-16',
  };
}

/** Serves a manifest of the given items with their bytes on the stable channel. */
function publish(items: { item: AssetManifestItem; bytes: Uint8Array }[], at = '2024-10-16T09:30:15Z') {
  service().content.manifests.stable = { body: { items: items.map((i) => i.item), at } };
  for (const { item, bytes } of items) service().content.assets[`${item.id}/${item.version}`] = { bytes };
}

/** kb-xw newer than built in, kb-new not installed, norm-gbt7714 older than built in. */
function standardCatalog() {
  const kb = { item: asset('kb-xw', 'kb', '3.3.0', bytesOf(3000, 3)), bytes: bytesOf(3000, 3) };
  const fresh = { item: asset('kb-new', 'kb', '0.1.0', bytesOf(500, 5)), bytes: bytesOf(500, 5) };
  const norm = { item: asset('norm-gbt7714', 'norm', '2.0.9', bytesOf(10, 7)), bytes: bytesOf(10, 7) };
  publish([kb, fresh, norm]);
  return { kb, fresh, norm };
}

async function startState(
  options: {
    baseUrl?: string;
    storage?: KeyValueStore;
    secrets?: SecretStore;
    token?: string;
    reviewPacks?: FakeReviewPacks;
    now?: Date;
  } = {},
) {
  const storage =
    options.storage ??
    memoryStorage({ [serverKey]: JSON.stringify({ baseUrl: options.baseUrl ?? service().url, channel: 'stable' }) });
  const secrets = options.secrets ?? createMemorySecretStore();
  if (options.token) await secrets.write(options.token);
  const counts: number[] = [];
  const toasts: string[] = [];
  // By default the review service takes every pack and holds none of its own.
  const reviewPacks = options.reviewPacks ?? fakeReviewPacks();
  const state = createAssetSyncState({
    onUpdateCount: (n) => counts.push(n),
    onToast: (text) => toasts.push(text),
    storage,
    secrets,
    reviewPacks,
    now: () => options.now ?? syncClock,
  });
  await state.ready;
  return { state, counts, toasts, storage, secrets, reviewPacks };
}

describe('silent start synchronisation', () => {
  it('hands the update count to the frame without a toast', async () => {
    standardCatalog();
    const { state, counts, toasts } = await startState();
    expect(counts).toEqual([0, 2]);
    expect(toasts).toEqual([]);
    const snap = state.getSnapshot();
    expect(snap.updates.map((i) => i.id)).toEqual(['kb-xw', 'kb-new']);
    expect(snap.conn).toEqual({ ok: true, msg: '已连接 · 3 项资产 · 2 项可更新' });
    expect(snap.syncAt).toBe('2026-12-17 09:41:05');
    expect(snap.loading).toBe(false);
  });

  it('shows no toast and keeps an empty manifest when the service is down', async () => {
    const { state, counts, toasts } = await startState({ baseUrl: await closedAddress() });
    expect(counts).toEqual([0]);
    expect(toasts).toEqual([]);
    expect(state.getSnapshot().conn).toEqual({ ok: false, msg: expect.stringMatching(/^连接失败：\S/) });
    expect(state.getSnapshot().manifest).toEqual([]);
  });

  it('never synchronises with a service that offers the manifest but not the latest client', async () => {
    standardCatalog();
    service().content.client = { status: 503 };
    const { state } = await startState();
    expect(state.getSnapshot()).toMatchObject({ manifest: [], conn: { ok: false, msg: '连接失败：HTTP 503' } });
  });

  it('counts an item of an unknown kind as an update', async () => {
    const bytes = bytesOf(10);
    publish([{ item: asset('tpl-x', 'template', '1.0.0', bytes), bytes }]);
    const { counts } = await startState();
    expect(counts.at(-1)).toBe(1);
  });
});

describe('time of the last synchronisation', () => {
  it('is when this machine synchronised, not when the manifest was made, and outlives a restart', async () => {
    standardCatalog();
    const storage = memoryStorage({ [serverKey]: JSON.stringify({ baseUrl: service().url }) });
    const first = await startState({ storage, now: new Date(2026, 11, 17, 8, 5, 9) });
    expect(first.state.getSnapshot().syncAt).toBe('2026-12-17 08:05:09');

    storage.data.set(serverKey, JSON.stringify({ baseUrl: await closedAddress() }));
    const again = await startState({ storage, now: new Date(2026, 11, 18, 10, 0, 0) });
    expect(again.state.getSnapshot()).toMatchObject({ syncAt: '2026-12-17 08:05:09', conn: { ok: false } });
  });

  it.each([
    ['nothing stored', undefined],
    ['a stored text that is no time', 'gestern'],
  ])('starts empty with %s', async (_case, stored) => {
    const storage = memoryStorage({
      [serverKey]: JSON.stringify({ baseUrl: await closedAddress() }),
      ...(stored ? { [syncedKey]: stored } : {}),
    });
    const { state } = await startState({ storage });
    expect(state.getSnapshot().syncAt).toBe('');
  });
});

describe('refresh and save', () => {
  it('reports the outcome of a check by toast and keeps the last manifest when a later one fails', async () => {
    standardCatalog();
    const { state, toasts } = await startState();
    await state.refresh();
    service().content.manifests.stable = { status: 503 };
    await state.refresh();
    expect(toasts).toEqual(['同步完成：2 项可更新', '无法连接资产服务，请检查地址与网络']);
    expect(state.getSnapshot()).toMatchObject({
      conn: { ok: false, msg: '连接失败：HTTP 503' },
      syncAt: '2026-12-17 09:41:05',
    });
    expect(state.getSnapshot().manifest).toHaveLength(3);
  });

  it('says everything is current when nothing needs an update', async () => {
    const bytes = bytesOf(10);
    publish([{ item: asset('kb-xw', 'kb', '3.2.4', bytes), bytes }]);
    const { state, toasts } = await startState();
    await state.refresh();
    expect(toasts).toEqual(['全部资产已是最新']);
  });

  it('saves the edited settings, token apart, and synchronises with them', async () => {
    const storage = memoryStorage();
    const { state, secrets, toasts } = await startState({ baseUrl: await closedAddress(), storage });
    standardCatalog();
    service().content.manifests.beta = service().content.manifests.stable;
    state.setCfg({ baseUrl: service().url + '/', channel: 'beta', token: 'new-token' });
    await state.save();
    expect(JSON.parse(storage.data.get(serverKey)!)).toEqual({ baseUrl: service().url + '/', channel: 'beta' });
    expect(await secrets.read()).toBe('new-token');
    expect(toasts).toEqual(['同步完成：2 项可更新']);
    expect(service().requests.every((r) => r.headers.authorization === 'Bearer new-token')).toBe(true);
  });
});

describe('connection test', () => {
  it('persists the settings only when the service answers', async () => {
    const storage = memoryStorage();
    const { state, toasts } = await startState({ baseUrl: await closedAddress(), storage });
    state.setCfg({ ...state.getSnapshot().cfg, baseUrl: await closedAddress() });
    await state.test();
    expect(storage.data.has(serverKey)).toBe(false);
    expect(state.getSnapshot().conn).toEqual({ ok: false, msg: expect.stringMatching(/^连接失败：\S/) });

    service().content.health = { body: { client: '0.7.0' } };
    state.setCfg({ ...state.getSnapshot().cfg, baseUrl: service().url });
    await state.test();
    expect(JSON.parse(storage.data.get(serverKey)!).baseUrl).toBe(service().url);
    expect(state.getSnapshot().conn).toEqual({
      ok: true,
      ms: expect.any(Number),
      msg: expect.stringMatching(/^连接正常 · \d+ ms · 0 项资产$/),
    });
    expect(toasts).toEqual(['连接失败', '连接成功，配置已保存']);
  });
});

describe('installation', () => {
  it('records the version, lowers the count and tells the user', async () => {
    const { kb } = standardCatalog();
    const { state, counts, toasts, storage } = await startState();
    const seen: Record<string, number>[] = [];
    state.subscribe(() => seen.push(state.getSnapshot().installing));
    await state.install(kb.item);
    expect(counts.at(-1)).toBe(1);
    expect(toasts).toEqual(['资产 kb-xw 已更新到 v3.3.0（校验通过）']);
    expect(JSON.parse((storage as ReturnType<typeof memoryStorage>).data.get(installedKey)!)['kb-xw']).toBe('3.3.0');
    expect(seen[0]).toEqual({ 'kb-xw': 0 });
    expect(seen.at(-1)).toEqual({});
    expect(seen.some((entry) => entry['kb-xw'] === 100)).toBe(true);
  });

  it("keeps the status line's update count in step with installations", async () => {
    const { kb, fresh } = standardCatalog();
    const { state } = await startState();
    await state.install(kb.item);
    expect(state.getSnapshot().conn).toEqual({ ok: true, msg: '已连接 · 3 项资产 · 1 项可更新' });
    await state.install(fresh.item);
    expect(state.getSnapshot().conn).toEqual({ ok: true, msg: '已连接 · 3 项资产 · 全部已是最新' });
  });

  it('records nothing on a digest mismatch and offers the update again', async () => {
    const { kb } = standardCatalog();
    service().content.assets['kb-xw/3.3.0'] = { bytes: bytesOf(3000, 11) };
    const { state, counts, toasts, storage } = await startState();
    await state.install(kb.item);
    expect(toasts).toEqual(['SHA-256 校验失败']);
    expect((storage as ReturnType<typeof memoryStorage>).data.has(installedKey)).toBe(false);
    expect(state.getSnapshot().updates.map((i) => i.id)).toContain('kb-xw');
    expect(state.getSnapshot().installing).toEqual({});
    expect(counts.at(-1)).toBe(2);
  });

  it('goes on with the next item after a failed one when updating all', async () => {
    const { fresh } = standardCatalog();
    service().content.assets['kb-xw/3.3.0'].status = 404;
    const { state, counts, toasts } = await startState();
    await state.installAll();
    expect(toasts).toEqual(['下载失败 HTTP 404', `${fresh.item.name} 已更新到 v0.1.0（校验通过）`]);
    expect(counts.at(-1)).toBe(1);
    expect(state.getSnapshot().updates.map((i) => i.id)).toEqual(['kb-xw']);
  });

  it('brings the count to 0 after updating all', async () => {
    standardCatalog();
    const { state, counts } = await startState();
    await state.installAll();
    expect(counts.slice(-3)).toEqual([2, 1, 0]);
    expect(state.getSnapshot().updates).toEqual([]);
  });

  it.each([
    ['a working storage', () => memoryStorage({ [serverKey]: JSON.stringify({ baseUrl: service().url }) })],
    ['a storage that cannot be written', readOnlyStorage],
  ])('keeps both entries of two overlapping installations with %s', async (_case, makeStorage) => {
    const { kb, fresh } = standardCatalog();
    const storage = makeStorage();
    const { state, counts } = await startState({ storage });
    await Promise.all([state.install(kb.item), state.install(fresh.item)]);
    expect(state.getSnapshot().installed).toMatchObject({ 'kb-xw': '3.3.0', 'kb-new': '0.1.0' });
    expect(counts.at(-1)).toBe(0);
  });

  it('does not start an item twice while it is being installed', async () => {
    const { kb } = standardCatalog();
    const { state } = await startState();
    await Promise.all([state.install(kb.item), state.install(kb.item)]);
    expect(service().requests.filter((r) => r.url === '/v1/assets/kb-xw/3.3.0')).toHaveLength(1);
  });
});

describe('token', () => {
  it('sends the protected token from the start synchronisation on', async () => {
    standardCatalog();
    await startState({ token: 'from-store' });
    expect(service().requests.map((r) => r.headers.authorization)).toEqual(['Bearer from-store', 'Bearer from-store']);
  });

  it('sends no Authorization header without a token', async () => {
    standardCatalog();
    await startState();
    expect(service().requests.map((r) => r.headers.authorization)).toEqual([undefined, undefined]);
  });

  it('does not overwrite a token the user typed before the stored one arrived', async () => {
    standardCatalog();
    let release!: (token: string) => void;
    const slow: SecretStore = {
      read: () => new Promise((resolve) => (release = resolve)),
      write: () => Promise.resolve(),
    };
    const storage = memoryStorage({ [serverKey]: JSON.stringify({ baseUrl: service().url }) });
    const state = createAssetSyncState({ onUpdateCount: () => {}, onToast: () => {}, storage, secrets: slow });
    state.setCfg({ ...state.getSnapshot().cfg, token: 'typed' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    release('stored');
    await state.ready;
    expect(state.getSnapshot().cfg.token).toBe('typed');
  });
});

describe('when the start synchronisation reads the token', () => {
  function counting(): SecretStore & { reads: number } {
    const store = { reads: 0, read: () => (store.reads++, Promise.resolve('')), write: () => Promise.resolve() };
    return store;
  }
  const storage = () => memoryStorage({ [serverKey]: JSON.stringify({ baseUrl: service().url }) });

  it.each([
    ['the page has settled', (_: ReturnType<typeof createAssetSyncState>, settle: () => void) => settle()],
    [
      'the asset center subscribes first',
      (state: ReturnType<typeof createAssetSyncState>) => state.subscribe(() => {}),
    ],
  ])('waits until %s, so start-up does not wake the secret service', async (_, go) => {
    standardCatalog();
    const secrets = counting();
    let settle!: () => void;
    const startWhen = new Promise<void>((resolve) => (settle = resolve));
    const state = createAssetSyncState({
      onUpdateCount: () => {},
      onToast: () => {},
      storage: storage(),
      secrets,
      startWhen,
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(secrets.reads).toBe(0);
    go(state, settle);
    await state.ready;
    expect(secrets.reads).toBe(1);
  });
});

describe('handing packs to the review service', () => {
  const shipped = [
    { kind: 'kb', id: 'kb-xw', version: '3.2.4', name: '人文社科通用术语库', installed: false, shipped: '3.2.4' },
    { kind: 'norm', id: 'norm-gbt7714', version: '2.1.0', name: 'GB/T 7714', installed: false, shipped: '2.1.0' },
  ];

  it('hands the verified pack over and records what the service then holds', async () => {
    const { kb } = standardCatalog();
    const reviewPacks = fakeReviewPacks(shipped);
    const { state, toasts } = await startState({ reviewPacks });
    await state.install(kb.item);
    expect(reviewPacks.handed).toEqual(['kb-xw@3.3.0']);
    expect(toasts).toEqual(['资产 kb-xw 已更新到 v3.3.0（校验通过）']);
    expect(state.getSnapshot().servicePacks?.find((p) => p.id === 'kb-xw')).toMatchObject({
      version: '3.3.0',
      installed: true,
    });
  });

  it('shows the service refusal and records nothing when the pack fails its checks', async () => {
    const { kb } = standardCatalog();
    const reviewPacks = fakeReviewPacks(shipped);
    reviewPacks.refuse['kb-xw'] = '评审包 kb-xw/3.3.0.json 未通过校验：disciplines/x.json 缺少 discipline';
    const { state, toasts } = await startState({ reviewPacks });
    await state.install(kb.item);
    expect(toasts).toEqual(['评审包 kb-xw/3.3.0.json 未通过校验：disciplines/x.json 缺少 discipline']);
    expect(state.getSnapshot().installed['kb-xw']).toBe('3.2.4');
    expect(state.getSnapshot().updates.map((i) => i.id)).toContain('kb-xw');
  });

  it('keeps the refusal on its item after the toast, until the item is tried again', async () => {
    const { kb } = standardCatalog();
    const reviewPacks = fakeReviewPacks(shipped);
    const refusal = '评审包 kb-xw/3.3.0.json 未通过校验：kb-xw 的 disciplines/x.json 缺少 discipline';
    reviewPacks.refuse['kb-xw'] = refusal;
    const { state } = await startState({ reviewPacks });
    await state.install(kb.item);
    expect(state.getSnapshot().failures).toEqual({ 'kb-xw': refusal });

    delete reviewPacks.refuse['kb-xw'];
    const retried = state.install(kb.item);
    expect(state.getSnapshot().failures).toEqual({});
    await retried;
    expect(state.getSnapshot()).toMatchObject({ failures: {}, installed: { 'kb-xw': '3.3.0' } });
  });

  it('reads the packs in use on request and forgets them when the service stops answering', async () => {
    const reviewPacks = fakeReviewPacks(shipped);
    const { state } = await startState({ baseUrl: await closedAddress(), reviewPacks });
    const answer = await state.readServicePacks();
    expect(answer.ok && answer.value.map((p) => p.id)).toEqual(['kb-xw', 'norm-gbt7714']);
    expect(state.getSnapshot().servicePacks).toHaveLength(2);
    reviewPacks.down = true;
    expect((await state.readServicePacks()).ok).toBe(false);
    expect(state.getSnapshot().servicePacks).toBeUndefined();
  });

  it('installs nothing while the review service is not running', async () => {
    const { kb } = standardCatalog();
    const reviewPacks = fakeReviewPacks(shipped);
    reviewPacks.down = true;
    const { state, toasts } = await startState({ reviewPacks });
    await state.install(kb.item);
    expect(toasts).toEqual(['本机评审服务未运行，资产没有装入评审']);
    expect(state.getSnapshot().installed['kb-xw']).toBe('3.2.4');
  });

  it('takes the versions the service holds over a stale record at synchronisation', async () => {
    standardCatalog();
    const storage = memoryStorage({
      [serverKey]: JSON.stringify({ baseUrl: service().url }),
      [installedKey]: JSON.stringify({ 'kb-xw': '3.3.0' }),
    });
    const { state } = await startState({ storage, reviewPacks: fakeReviewPacks(shipped) });
    expect(state.getSnapshot().installed['kb-xw']).toBe('3.2.4');
    expect(state.getSnapshot().updates.map((i) => i.id)).toContain('kb-xw');
  });

  it('rolls back to the shipped version and offers the update again', async () => {
    const { kb } = standardCatalog();
    const reviewPacks = fakeReviewPacks(shipped);
    const { state, toasts } = await startState({ reviewPacks });
    await state.install(kb.item);
    await state.rollback('kb-xw');
    expect(toasts.at(-1)).toBe('人文社科通用术语库 已回退到 v3.2.4');
    expect(state.getSnapshot().installed['kb-xw']).toBe('3.2.4');
    expect(state.getSnapshot().updates.map((i) => i.id)).toContain('kb-xw');
  });
});
