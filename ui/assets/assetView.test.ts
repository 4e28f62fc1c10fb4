import { describe, expect, it } from 'vitest';
import type { AssetSyncSnapshot } from './assetSync';
import { assetCardView, assetFootnote, assetGroups, keyFigures, rollbackLabel } from './assetView';
import { builtinInstalled, pendingUpdates, type AssetManifestItem } from './versions';

const item = (id: string, kind: string, version: string): AssetManifestItem => ({
  id,
  kind,
  name: `名称 ${id}`,
  version,
  size: 1536,
  sha256: '0'.repeat(64),
  notes: '',
  releasedAt: '10-16',
});

function snapshotOf(manifest: AssetManifestItem[], fields: Partial<AssetSyncSnapshot> = {}): AssetSyncSnapshot {
  return {
    cfg: { baseUrl: '', token: '', channel: 'stable' },
    installed: builtinInstalled,
    manifest,
    updates: pendingUpdates(manifest, builtinInstalled),
    syncAt: '',
    loading: false,
    installing: {},
    ...fields,
  };
}

describe('asset card', () => {
  it.each([
    [
      'not installed',
      item('kb-new', 'kb', '1.0.0'),
      {},
      'v未安装',
      ' → v1.0.0',
      '可更新',
      { kind: 'install', label: '安装' },
    ],
    [
      'older installed',
      item('kb-xw', 'kb', '3.3.0'),
      {},
      'v3.2.4',
      ' → v3.3.0',
      '可更新',
      { kind: 'install', label: '更新' },
    ],
    [
      'newer installed than offered',
      item('kb-xw', 'kb', '3.0.0'),
      {},
      'v3.2.4',
      '',
      '已最新',
      { kind: 'details', toast: '名称 kb-xw v3.0.0 · SHA-256 已校验' },
    ],
    [
      'installing with no length known',
      item('kb-xw', 'kb', '3.3.0'),
      { 'kb-xw': 0 },
      'v3.2.4',
      ' → v3.3.0',
      '0%',
      { kind: 'progress', percent: 0 },
    ],
  ])('shows an item %s correctly', (_case, asset, installing, installedText, target, badge, action) => {
    const view = assetCardView(asset, builtinInstalled, installing);
    expect(view).toMatchObject({ installedText, target, badge: { text: badge }, action, sizeText: '2 KB' });
  });
});

describe('key figures and groups', () => {
  it('counts a manifest of only knowledge bases as covering one kind, in one group', () => {
    const manifest = [item('kb-xw', 'kb', '3.3.0'), item('kb-sh', 'kb', '2.8.0')];
    expect(keyFigures(snapshotOf(manifest))).toMatchObject({ assetCount: '2', kindsCovered: 1, updateCount: 1 });
    expect(assetGroups(manifest).map((g) => g.label)).toEqual(['学科知识库']);
  });

  it('counts an item of an unknown kind but shows it in no group', () => {
    const manifest = [item('x', 'template', '1.0.0'), item('norm-gbt7714', 'norm', '2.1.0')];
    const snapshot = snapshotOf(manifest);
    expect(keyFigures(snapshot)).toMatchObject({ assetCount: '2', kindsCovered: 1, updateCount: 1 });
    expect(assetGroups(manifest).flatMap((g) => g.items.map((i) => i.id))).toEqual(['norm-gbt7714']);
  });

  it('orders groups by the kind table whatever the manifest order', () => {
    const manifest = [item('n', 'norm', '1'), item('s', 'skill', '1'), item('k', 'kb', '1')];
    expect(assetGroups(manifest).map((g) => g.kind)).toEqual(['kb', 'skill', 'norm']);
  });

  it.each([
    ['before any synchronisation', undefined, '等待同步', false],
    ['after a failure', { ok: false, msg: '连接失败：HTTP 503' }, '连接失败：HTTP 503', false],
    [
      'after a test measured at 0 ms',
      { ok: true, ms: 0, msg: '连接正常 · 0 ms · 3 项资产' },
      '连接正常 · 0 ms · 3 项资产',
      true,
    ],
    ['after a test of 42 ms', { ok: true, ms: 42, msg: '连接正常 · 42 ms · 3 项资产' }, '42 ms', true],
  ])('describes the service status %s', (_case, conn, detail, connected) => {
    expect(keyFigures(snapshotOf([], { conn }))).toMatchObject({ connDetail: detail, connected });
  });

  it('splits the synchronisation time into date and time, with placeholders before the first', () => {
    expect(keyFigures(snapshotOf([], { syncAt: '2024-10-16T09:30:15Z' }))).toMatchObject({
      syncDate: '2024-10-16',
      syncTime: '09:30:15',
    });
    expect(keyFigures(snapshotOf([]))).toMatchObject({ syncDate: '尚未同步', syncTime: '—', assetCount: '—' });
  });
});

describe('versions in use', () => {
  const pack = (id: string, version: string, installed = false, shipped?: string) => ({
    kind: 'kb',
    id,
    version,
    name: `包 ${id}`,
    installed,
    ...(shipped ? { shipped } : {}),
  });

  it.each([
    [
      'names what the review service uses',
      [pack('kb-xw', '3.3.0', true, '3.2.4')],
      {},
      '评审正在使用：包 kb-xw v3.3.0。',
    ],
    [
      'falls back to the recorded versions without the service',
      undefined,
      { 'kb-xw': '3.3.0' },
      '知识库 3.3.0 / 评审 Skill 2.4.1',
    ],
  ])('the footnote %s rather than fixed texts', (_case, packs, installed, part) => {
    expect(assetFootnote(packs, { ...builtinInstalled, ...installed })).toContain(part);
  });

  it.each([
    ['a pack the user installed over a shipped one', [pack('kb-sh', '2.9.0', true, '2.8.0')], '回退到 v2.8.0'],
    ['a pack only the user installed', [pack('kb-sh', '0.1.0', true)], '移除'],
    ['a shipped pack', [pack('kb-sh', '2.8.0', false, '2.8.0')], undefined],
    ['no answer from the service', undefined, undefined],
  ])('offers a rollback only for %s', (_case, packs, label) => {
    expect(rollbackLabel(packs, 'kb-sh')).toBe(label);
  });
});
