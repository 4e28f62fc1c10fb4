/**
 * The asset center's one synchronisation state. The frame creates it once at start and keeps it for
 * the whole run; the page reads it through `subscribe`/`getSnapshot` (React's useSyncExternalStore)
 * and calls its actions. It needs no React, so it runs unchanged under tests.
 */
import type { Result } from '../records/result';
import {
  browserNet,
  checkHealth,
  downloadAsset,
  fetchLatestClient,
  fetchManifest,
  verifySha256,
  type NetEnv,
} from './client';
import { browserStore, readStored, writeStored, type KeyValueStore } from '../records/keyValueStore';
import {
  loadInstalledVersions,
  loadServerConfig,
  loadServerRecord,
  recordInstalledVersion,
  recordInstalledVersions,
  saveServerConfig,
} from './records';
import {
  createReviewPacksClient,
  serviceKinds,
  versionsHeld,
  type ReviewPacksClient,
  type ServicePack,
} from './reviewPacks';
import { createTokenStore, type SecretStore } from './secrets';
import {
  localStamp,
  pendingUpdates,
  readStamp,
  syncedKey,
  type AssetManifest,
  type AssetManifestItem,
  type ClientRelease,
  type InstalledVersions,
  type ServerConfig,
} from './versions';

export interface ConnectionStatus {
  ok: boolean;
  /** Present only after a successful connection test. */
  ms?: number;
  msg: string;
}

export interface AssetSyncSnapshot {
  cfg: ServerConfig;
  installed: InstalledVersions;
  manifest: readonly AssetManifestItem[];
  updates: readonly AssetManifestItem[];
  client?: ClientRelease;
  /** When the last synchronisation succeeded ("2026-12-17 09:30:15", this machine's time); kept across runs. */
  syncAt: string;
  loading: boolean;
  conn?: ConnectionStatus;
  /** Asset id → percent of the installations in progress. */
  installing: Readonly<Record<string, number>>;
  /** Asset id → why its last installation failed; cleared when it is tried again. */
  failures: Readonly<Record<string, string>>;
  /** The packs the local review service reviews with; absent while it has not answered. */
  servicePacks?: readonly ServicePack[];
}

export interface AssetSyncState {
  subscribe(listener: () => void): () => void;
  getSnapshot(): AssetSyncSnapshot;
  setCfg(cfg: ServerConfig): void;
  refresh(silent?: boolean): Promise<void>;
  test(): Promise<void>;
  save(): Promise<void>;
  install(item: AssetManifestItem): Promise<void>;
  installAll(): Promise<void>;
  /** Removes the user's installed version of a pack from the review service; the shipped one serves again. */
  rollback(id: string): Promise<void>;
  /** Asks the review service which packs it reviews with now; a failure means it is not answering. */
  readServicePacks(): Promise<Result<readonly ServicePack[]>>;
  /** Settles once the token has been read and the start synchronisation has ended. */
  ready: Promise<void>;
}

export interface AssetSyncOptions {
  onUpdateCount(count: number): void;
  onToast(text: string): void;
  net?: NetEnv;
  storage?: KeyValueStore;
  secrets?: SecretStore;
  reviewPacks?: ReviewPacksClient;
  /**
   * When the start synchronisation may run; it reads the token, which wakes the platform's secret
   * service. The frame passes "once the page has settled" so start-up pays nothing for it; the first
   * subscriber (the asset center) starts it at once. Unset: at once.
   */
  startWhen?: Promise<void>;
  /** The wall clock that dates a synchronisation. */
  now?: () => Date;
}

/** The status line of a synchronisation, kept in step with the updates still offered. */
export function syncedMessage(items: number, updates: number): string {
  return `已连接 · ${items} 项资产 · ${updates > 0 ? `${updates} 项可更新` : '全部已是最新'}`;
}

/** Settles with the first failure of either request, or with both values once both succeeded. */
function bothOrFirstFailure<A, B>(a: Promise<Result<A>>, b: Promise<Result<B>>): Promise<Result<[A, B]>> {
  return new Promise((resolve) => {
    const failEarly = (answer: Result<unknown>) => {
      if (!answer.ok) resolve(answer);
    };
    // The requests answer with results; a rejection would be a fault, but must not leave `loading` set.
    const failOnError = (error: unknown) =>
      resolve({ ok: false, message: error instanceof Error ? error.message : '' });
    a.then(failEarly, failOnError);
    b.then(failEarly, failOnError);
    Promise.all([a, b]).then(([x, y]) => {
      if (x.ok && y.ok) resolve({ ok: true, value: [x.value, y.value] });
    }, failOnError);
  });
}

export function createAssetSyncState(options: AssetSyncOptions): AssetSyncState {
  const net = options.net ?? browserNet();
  const storage = options.storage ?? browserStore();
  const secrets = options.secrets ?? createTokenStore();
  const reviewPacks = options.reviewPacks ?? createReviewPacksClient();
  const now = options.now ?? (() => new Date());
  const listeners = new Set<() => void>();
  let cfgEdited = false;

  const initialCfg = loadServerRecord(storage);
  const initialInstalled = loadInstalledVersions(storage);
  let snapshot: AssetSyncSnapshot = {
    cfg: initialCfg,
    installed: initialInstalled,
    manifest: [],
    updates: [],
    syncAt: readStamp(readStored(storage, syncedKey)),
    loading: false,
    installing: {},
    failures: {},
  };

  /** Applies a change; a new manifest or installed map recomputes the updates and tells the frame. */
  function update(change: (current: AssetSyncSnapshot) => Partial<AssetSyncSnapshot>): void {
    const previous = snapshot;
    const next = { ...previous, ...change(previous) };
    const recount = next.manifest !== previous.manifest || next.installed !== previous.installed;
    if (recount) next.updates = pendingUpdates(next.manifest, next.installed);
    // A synchronisation's status line counts the updates: an installation changes that count.
    if (recount && next.conn?.ok && next.conn.ms === undefined && next.conn === previous.conn)
      next.conn = { ok: true, msg: syncedMessage(next.manifest.length, next.updates.length) };
    snapshot = next;
    if (recount) options.onUpdateCount(next.updates.length);
    for (const listener of listeners) listener();
  }

  function setInstalling(id: string, percent: number | undefined): void {
    update(({ installing }) => {
      const next = { ...installing };
      if (percent === undefined) delete next[id];
      else next[id] = percent;
      return { installing: next };
    });
  }

  async function refresh(silent = false): Promise<void> {
    update(() => ({ loading: true }));
    const cfg = snapshot.cfg;
    const answer = await bothOrFirstFailure<AssetManifest, ClientRelease>(
      fetchManifest(cfg, net),
      fetchLatestClient(cfg, net),
    );
    if (answer.ok) {
      // What the review service holds is what is installed; without it the stored record stands.
      const packs = await reviewPacks.list();
      if (packs.ok) {
        recordInstalledVersions(versionsHeld(packs.value), storage);
        update(() => ({ servicePacks: packs.value }));
      }
      const [manifest, client] = answer.value;
      const installed = loadInstalledVersions(storage);
      const n = pendingUpdates(manifest.items, installed).length;
      const syncAt = localStamp(now());
      writeStored(storage, syncedKey, syncAt);
      update(() => ({
        manifest: manifest.items,
        client,
        syncAt,
        installed,
        loading: false,
        conn: { ok: true, msg: syncedMessage(manifest.items.length, n) },
      }));
      if (!silent) options.onToast(n > 0 ? `同步完成：${n} 项可更新` : '全部资产已是最新');
    } else {
      update(() => ({
        loading: false,
        conn: { ok: false, msg: answer.message ? `连接失败：${answer.message}` : '连接失败' },
      }));
      if (!silent) options.onToast('无法连接资产服务，请检查地址与网络');
    }
  }

  async function test(): Promise<void> {
    const cfg = snapshot.cfg;
    const health = await checkHealth(cfg, net);
    if (health.ok) {
      update(() => ({
        conn: { ok: true, ms: health.ms, msg: `连接正常 · ${health.ms} ms · ${health.assets ?? 0} 项资产` },
      }));
      await saveServerConfig(cfg, secrets, storage);
      options.onToast('连接成功，配置已保存');
    } else {
      update(() => ({ conn: { ok: false, msg: `连接失败：${health.error || '未知错误'}` } }));
      options.onToast('连接失败');
    }
  }

  async function save(): Promise<void> {
    await saveServerConfig(snapshot.cfg, secrets, storage);
    await refresh(false);
  }

  async function downloadAndRecord(item: AssetManifestItem): Promise<Result<InstalledVersions>> {
    const download = await downloadAsset(snapshot.cfg, item, (percent) => setInstalling(item.id, percent), net);
    if (!download.ok) return download;
    if (!(await verifySha256(download.value, item.sha256))) return { ok: false, message: 'SHA-256 校验失败' };
    if (!serviceKinds.includes(item.kind))
      return { ok: true, value: recordInstalledVersion(item.id, item.version, storage) };
    const handed = await reviewPacks.install(item.id, item.version, item.sha256, download.value);
    if (!handed.ok) return handed;
    update(() => ({ servicePacks: handed.value }));
    return { ok: true, value: recordInstalledVersions(versionsHeld(handed.value), storage) };
  }

  async function install(item: AssetManifestItem): Promise<void> {
    // A second start of the same item (a run of "全部更新" reaching a card already busy) would
    // share its progress entry and end it early; the running one finishes the job.
    if (Object.hasOwn(snapshot.installing, item.id)) return;
    setInstalling(item.id, 0);
    setFailure(item.id, undefined);
    try {
      const outcome = await downloadAndRecord(item).catch((error: unknown): Result<InstalledVersions> => ({
        ok: false,
        message: error instanceof Error ? error.message : '',
      }));
      if (outcome.ok) {
        // Entries installed earlier in this run stay even when the storage could not keep them.
        update(({ installed }) => ({ installed: { ...outcome.value, ...installed, [item.id]: item.version } }));
        options.onToast(`${item.name} 已更新到 v${item.version}（校验通过）`);
      } else {
        // The toast goes; the card keeps the reason until the item is tried again.
        setFailure(item.id, outcome.message || '更新失败');
        options.onToast(outcome.message || '更新失败');
      }
    } finally {
      setInstalling(item.id, undefined);
    }
  }

  function setFailure(id: string, message: string | undefined): void {
    if (message === undefined && !Object.hasOwn(snapshot.failures, id)) return;
    update(({ failures }) => {
      const next = { ...failures };
      if (message === undefined) delete next[id];
      else next[id] = message;
      return { failures: next };
    });
  }

  async function readServicePacks(): Promise<Result<readonly ServicePack[]>> {
    const answer = await reviewPacks.list();
    update(() => ({ servicePacks: answer.ok ? answer.value : undefined }));
    return answer;
  }

  async function installAll(): Promise<void> {
    for (const item of snapshot.updates) await install(item);
  }

  async function rollback(id: string): Promise<void> {
    const answer = await reviewPacks.remove(id);
    if (!answer.ok) {
      options.onToast(answer.message);
      return;
    }
    const installed = recordInstalledVersions(versionsHeld(answer.value), storage);
    update(() => ({ servicePacks: answer.value, installed }));
    const now = answer.value.find((p) => p.id === id);
    options.onToast(now ? `${now.name} 已回退到 v${now.version}` : '已移除该资产');
  }

  async function start(): Promise<void> {
    options.onUpdateCount(0);
    const { token } = await loadServerConfig(secrets, storage);
    if (!cfgEdited && token !== snapshot.cfg.token) update(({ cfg }) => ({ cfg: { ...cfg, token } }));
    await refresh(true);
  }

  let wake!: () => void;
  const wanted = new Promise<void>((resolve) => (wake = resolve));
  const ready = Promise.race([options.startWhen ?? Promise.resolve(), wanted]).then(start);

  return {
    subscribe(listener) {
      wake();
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => snapshot,
    setCfg(cfg) {
      cfgEdited = true;
      update(() => ({ cfg }));
    },
    refresh,
    test,
    save,
    install,
    installAll,
    rollback,
    readServicePacks,
    ready,
  };
}
