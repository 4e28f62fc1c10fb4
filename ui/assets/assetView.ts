/**
 * What the asset center shows, derived from a snapshot of the synchronisation state. Pure, so the
 * page stays a thin reading of these values.
 */
import type { AssetSyncSnapshot } from './assetSync';
import {
  assetKinds,
  formatAssetSize,
  installedVersionOf,
  needsUpdate,
  type AssetManifestItem,
  type InstalledVersions,
} from './versions';

export interface KeyFigures {
  assetCount: string;
  kindsCovered: number;
  updateCount: number;
  connected: boolean;
  connDetail: string;
  syncTime: string;
  syncDate: string;
}

export function keyFigures(snapshot: AssetSyncSnapshot): KeyFigures {
  const { manifest, updates, conn, syncAt } = snapshot;
  const kinds = new Set(manifest.map((item) => item.kind));
  return {
    assetCount: manifest.length > 0 ? String(manifest.length) : '—',
    kindsCovered: assetKinds.filter(({ kind }) => kinds.has(kind)).length,
    updateCount: updates.length,
    connected: conn?.ok === true,
    connDetail: conn?.ms ? `${conn.ms} ms` : conn?.msg || '等待同步',
    syncTime: syncAt.slice(11, 19) || '—',
    syncDate: syncAt.slice(0, 10) || '尚未同步',
  };
}

export interface AssetGroup {
  kind: string;
  label: string;
  desc: string;
  items: AssetManifestItem[];
}

/** Groups in the kind table's order; kinds outside it are counted elsewhere but shown in none. */
export function assetGroups(manifest: readonly AssetManifestItem[]): AssetGroup[] {
  return assetKinds
    .map(({ kind, label, desc }) => ({ kind, label, desc, items: manifest.filter((item) => item.kind === kind) }))
    .filter((group) => group.items.length > 0);
}

export type CardAction =
  | { kind: 'progress'; percent: number }
  | { kind: 'install'; label: '更新' | '安装' }
  | { kind: 'details'; toast: string };

export interface AssetCardView {
  installedText: string;
  /** " → v{version}" while an update is offered, else empty. */
  target: string;
  badge: { text: string; className: string };
  sizeText: string;
  action: CardAction;
}

export function assetCardView(
  item: AssetManifestItem,
  installed: InstalledVersions,
  installing: Readonly<Record<string, number>>,
): AssetCardView {
  const current = installedVersionOf(installed, item.id);
  const update = needsUpdate(item, installed);
  const percent = Object.hasOwn(installing, item.id) ? installing[item.id] : undefined;
  const badge =
    percent !== undefined
      ? { text: `${percent}%`, className: 'badge run' }
      : update
        ? { text: '可更新', className: 'badge warn' }
        : { text: '已最新', className: 'badge ok' };
  const action: CardAction =
    percent !== undefined
      ? { kind: 'progress', percent }
      : update
        ? { kind: 'install', label: current === '' ? '安装' : '更新' }
        : { kind: 'details', toast: `${item.name} v${item.version} · SHA-256 已校验` };
  return {
    installedText: `v${current || '未安装'}`,
    target: update ? ` → v${item.version}` : '',
    badge,
    sizeText: formatAssetSize(item.size),
    action,
  };
}
