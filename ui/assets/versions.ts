/**
 * Pure rules of the asset service: record shapes and their defaults, version order, size text,
 * request addresses and headers, and the reading of service answers. Nothing here touches the
 * network, storage or the clock.
 */

import type { Result } from '../records/result';

export interface ServerConfig {
  baseUrl: string;
  token: string;
  channel: string;
}

export interface AssetManifestItem {
  id: string;
  kind: string;
  name: string;
  version: string;
  size: number;
  sha256: string;
  notes: string;
  releasedAt: string;
}

export interface AssetManifest {
  items: AssetManifestItem[];
  at: string;
}

export interface ClientRelease {
  latest: string;
  minSupported: string;
  notes: string;
  url: string;
}

export type HealthResult =
  { ok: true; ms: number; assets?: number; client: ClientRelease } | { ok: false; ms: number; error: string };

/** Asset id → installed version. */
export type InstalledVersions = Readonly<Record<string, string>>;

export const serverKey = 'inkwren.server';
export const installedKey = 'inkwren.installed';
/** When the last synchronisation succeeded, as this machine's clock read it ("2026-12-17 09:30:15"). */
export const syncedKey = 'inkwren.synced';

export const defaultServerConfig: ServerConfig = {
  baseUrl: 'http://127.0.0.1:8787',
  token: '',
  channel: 'stable',
};

/** The baseline that counts as installed while nothing else is recorded. */
export const builtinInstalled: InstalledVersions = {
  'skill-xw-cssci': '2.4.1',
  'norm-gbt7714': '2.1.1',
  'kb-xw': '3.2.4',
  'kb-sh': '2.8.0',
  'type-survey': '1.8.2',
};

/** The kinds of the built-in entries, for counting them when no manifest names them. */
export const builtinKinds: Readonly<Record<string, string>> = {
  'skill-xw-cssci': 'skill',
  'norm-gbt7714': 'norm',
  'kb-xw': 'kb',
  'kb-sh': 'kb',
  'type-survey': 'skill',
};

export const assetKinds = [
  { kind: 'kb', label: '学科知识库', desc: '各学科的术语写法，统一全文用词' },
  { kind: 'skill', label: '评审 Skill', desc: '按学科与目标层级装配的判定规则' },
  { kind: 'norm', label: '规范 Skill', desc: '著录、体例、图表公式的合规校验' },
] as const;

/** The version this client compares release announcements against. */
export const clientVersion = '0.7.0';

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Stored fields over a fresh copy of the defaults. Unreadable, empty or non-object text adds
 * nothing; unknown stored fields are carried along.
 */
export function overlayRecord<T extends object>(text: string | null | undefined, defaults: T): T {
  if (!text) return { ...defaults };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...defaults };
  }
  return isPlainObject(parsed) ? { ...defaults, ...parsed } : { ...defaults };
}

/**
 * The settings record as stored, including a clear-text `token` that older versions wrote there.
 * A known field holding something other than text falls back to its default, so a damaged record
 * can never break the requests built from it.
 */
export function readServerRecord(text: string | null | undefined): ServerConfig {
  const record = overlayRecord<ServerConfig>(text, defaultServerConfig);
  for (const field of ['baseUrl', 'token', 'channel'] as const) {
    if (typeof record[field] !== 'string') record[field] = defaultServerConfig[field];
  }
  return record;
}

/** What goes under the settings key: never the token. */
export function serverRecordText(cfg: ServerConfig): string {
  return JSON.stringify({ baseUrl: cfg.baseUrl, channel: cfg.channel });
}

export function readInstalledRecord(text: string | null | undefined): InstalledVersions {
  const record = overlayRecord<Record<string, unknown>>(text, builtinInstalled);
  return Object.fromEntries(
    Object.entries(record).flatMap(([id, version]): [string, string][] => {
      if (typeof version === 'string') return [[id, version]];
      return Object.hasOwn(builtinInstalled, id) ? [[id, builtinInstalled[id]]] : [];
    }),
  );
}

/** Own entries only, so ids such as "constructor" never read inherited members. */
export function installedVersionOf(installed: InstalledVersions, id: string): string {
  return Object.hasOwn(installed, id) ? installed[id] : '';
}

/** A digits-only part without leading zeros, '' for a part that is no number. */
function versionPart(part: string | undefined): string {
  if (part === undefined) return '0';
  const trimmed = part.trim();
  if (trimmed === '') return '0';
  if (!/^[0-9]+$/.test(trimmed)) return '';
  return trimmed.replace(/^0+(?=.)/, '');
}

/**
 * Dot-separated numbers, a missing part counting as 0. Parts are compared as digit strings so that
 * no length of number loses precision. A part that is no number compares as older on either side.
 */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = String(a).split('.');
  const right = String(b).split('.');
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const x = versionPart(left[i]);
    const y = versionPart(right[i]);
    if (x === '' || y === '') return -1;
    if (x === y) continue;
    if (x.length !== y.length) return x.length > y.length ? 1 : -1;
    return x > y ? 1 : -1;
  }
  return 0;
}

export function needsUpdate(item: AssetManifestItem, installed: InstalledVersions): boolean {
  const current = installedVersionOf(installed, item.id);
  return current === '' || compareVersions(item.version, current) === 1;
}

export function pendingUpdates(items: readonly AssetManifestItem[], installed: InstalledVersions): AssetManifestItem[] {
  return items.filter((item) => needsUpdate(item, installed));
}

const mebibyte = 1024 * 1024;

export function formatAssetSize(bytes: number): string {
  if (bytes > mebibyte) return `${(Math.round((bytes / mebibyte) * 10) / 10).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

/**
 * Percent for a progress report: never 100 before the stream has ended. Multiplying before dividing
 * keeps exact halves exact (23 of 40 is 57.5, which must round up to 58).
 */
export function downloadPercent(received: number, expected: number): number {
  return Math.min(99, Math.round((received * 100) / expected));
}

/** One trailing "/" goes; nothing else is touched. */
export function serviceBase(baseUrl: string): string {
  return baseUrl.endsWith('/') ? baseUrl.slice(0, -1) : baseUrl;
}

export function requestHeaders(cfg: ServerConfig): Record<string, string> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (cfg.token !== '') headers.Authorization = `Bearer ${cfg.token}`;
  return headers;
}

export const healthUrl = (cfg: ServerConfig) => `${serviceBase(cfg.baseUrl)}/v1/health`;
export const latestClientUrl = (cfg: ServerConfig) => `${serviceBase(cfg.baseUrl)}/v1/client/latest`;
export const manifestUrl = (cfg: ServerConfig) =>
  `${serviceBase(cfg.baseUrl)}/v1/assets/manifest?channel=${encodeURIComponent(cfg.channel)}`;
export const downloadUrl = (cfg: ServerConfig, item: Pick<AssetManifestItem, 'id' | 'version'>) =>
  `${serviceBase(cfg.baseUrl)}/v1/assets/${encodeURIComponent(item.id)}/${encodeURIComponent(item.version)}`;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * One manifest entry in the shape the page renders, or nothing when it lacks what installing
 * needs (id, version, digest). Other fields of a wrong type become empty, so the page never has to
 * render a value it cannot show.
 */
export function readManifestItem(entry: unknown): AssetManifestItem | undefined {
  if (!isPlainObject(entry)) return undefined;
  const id = text(entry.id);
  const version = text(entry.version);
  const sha256 = text(entry.sha256);
  if (id === '' || version === '' || sha256 === '') return undefined;
  const size = typeof entry.size === 'number' && Number.isFinite(entry.size) && entry.size > 0 ? entry.size : 0;
  return {
    id,
    kind: text(entry.kind),
    name: text(entry.name) || id,
    version,
    size,
    sha256,
    notes: text(entry.notes),
    releasedAt: text(entry.releasedAt),
  };
}

export function readManifest(body: unknown): Result<AssetManifest> {
  if (!isPlainObject(body) || !Array.isArray(body.items)) return { ok: false, message: '资产清单格式无效' };
  const items = body.items.map(readManifestItem).filter((item): item is AssetManifestItem => item !== undefined);
  return { ok: true, value: { items, at: text(body.at) } };
}

/** A release without `latest` reads with an empty one, which announces nothing. */
export function readClientRelease(body: unknown): ClientRelease {
  const fields = isPlainObject(body) ? body : {};
  return {
    latest: text(fields.latest),
    minSupported: text(fields.minSupported),
    notes: text(fields.notes),
    url: text(fields.url),
  };
}

export function hasNewerClient(client: ClientRelease | undefined): client is ClientRelease {
  return client !== undefined && client.latest !== '' && compareVersions(client.latest, clientVersion) === 1;
}

/** Only web addresses leave the app; anything else counts as no address at all. */
export function releaseDownloadAddress(url: string): string | undefined {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return undefined;
  }
  return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : undefined;
}

const two = (n: number) => String(n).padStart(2, '0');

/** A local date and time as "YYYY-MM-DD HH:MM:SS": the date is characters 1 to 10, the time 12 to 19. */
export function localStamp(at: Date): string {
  return (
    `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ` +
    `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`
  );
}

/** A stored stamp, or empty when there is none or it is not one. */
export function readStamp(text: string | null | undefined): string {
  return typeof text === 'string' && /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(text) ? text : '';
}
