/**
 * What the asset center shows, derived from a snapshot of the synchronisation state. Pure, so the
 * page stays a thin reading of these values.
 */
import type { AssetSyncSnapshot } from './assetSync';
import { serviceKinds, type ServicePack } from './reviewPacks';
import {
  assetKinds,
  builtinKinds,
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

/**
 * The assets in use, id → kind: what the review service reviews with when it has answered, with the
 * assets only recorded here (kinds it does not take); else every recorded version. The manifest names
 * the kind of a recorded asset; the built-in entries know their own.
 */
export function assetsInUse(snapshot: AssetSyncSnapshot): Map<string, string> {
  const { manifest, installed, servicePacks } = snapshot;
  const kindOf = (id: string) => manifest.find((item) => item.id === id)?.kind ?? builtinKinds[id] ?? '';
  const inUse = new Map<string, string>();
  for (const pack of servicePacks ?? []) inUse.set(pack.id, pack.kind);
  for (const [id, version] of Object.entries(installed)) {
    const kind = kindOf(id);
    if (version && !inUse.has(id) && (!servicePacks || (kind !== '' && !serviceKinds.includes(kind))))
      inUse.set(id, kind);
  }
  return inUse;
}

export function keyFigures(snapshot: AssetSyncSnapshot): KeyFigures {
  const { updates, conn, syncAt } = snapshot;
  const inUse = assetsInUse(snapshot);
  const kinds = new Set([...inUse.values()].filter((kind) => kind !== ''));
  return {
    assetCount: inUse.size > 0 ? String(inUse.size) : '—',
    kindsCovered: kinds.size,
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

/**
 * The footnote names the versions reviews use: the review service's own list when it answered, else
 * the recorded versions of the knowledge base and the review skill.
 */
export function assetFootnote(servicePacks: readonly ServicePack[] | undefined, installed: InstalledVersions): string {
  const checks = '下载后自动做 SHA-256 校验，再由本机评审服务复核后启用；版本号由服务端维护且必须单调递增。';
  if (servicePacks && servicePacks.length > 0) {
    return `${checks}评审正在使用：${servicePacks.map((p) => `${p.name} v${p.version}`).join('、')}。`;
  }
  const kb = installedVersionOf(installed, 'kb-xw') || '未安装';
  const skill = installedVersionOf(installed, 'skill-xw-cssci') || '未安装';
  return `${checks}评审服务未连接，记录的版本：知识库 ${kb} / 评审 Skill ${skill}。`;
}

/** "回退到 v{shipped}" for a pack the user installed into the review service, else nothing. */
export function rollbackLabel(servicePacks: readonly ServicePack[] | undefined, id: string): string | undefined {
  const pack = servicePacks?.find((p) => p.id === id);
  if (!pack?.installed) return undefined;
  return pack.shipped ? `回退到 v${pack.shipped}` : '移除';
}
