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
    failures: {},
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
  it('shows a manifest of only knowledge bases in one group', () => {
    const manifest = [item('kb-xw', 'kb', '3.3.0'), item('kb-sh', 'kb', '2.8.0')];
    expect(keyFigures(snapshotOf(manifest))).toMatchObject({ updateCount: 1 });
    expect(assetGroups(manifest).map((g) => g.label)).toEqual(['学科知识库']);
  });

  const held = (kind: string, id: string) => ({ kind, id, version: '1.0.0', name: id, installed: false });
  const fivePacks = [
    held('skill', 'skill-xw-cssci'),
    held('skill', 'type-survey'),
    held('norm', 'norm-gbt7714'),
    held('kb', 'kb-xw'),
    held('kb', 'kb-sh'),
  ];
  it.each([
    [
      'a school service offering two knowledge bases while the review service uses five packs',
      [item('kb-xw', 'kb', '3.3.0'), item('kb-sh', 'kb', '2.9.0')],
      { servicePacks: fivePacks },
      '5',
      3,
    ],
    [
      'the review service with a school format pack among its packs',
      [],
      { servicePacks: [...fivePacks, held('format', 'format-nxu')] },
      '6',
      4,
    ],
    ['the recorded versions while the review service has not answered', [], {}, '5', 3],
    [
      'an asset only recorded here beside what the review service uses',
      [item('tpl-x', 'template', '1.0.0')],
      { servicePacks: fivePacks, installed: { ...builtinInstalled, 'tpl-x': '1.0.0' } },
      '6',
      4,
    ],
    ['no pack in use', [], { servicePacks: [], installed: {} }, '—', 0],
  ])('counts what is in use for %s, not the manifest', (_case, manifest, fields, assetCount, kindsCovered) => {
    expect(keyFigures(snapshotOf(manifest, fields))).toMatchObject({ assetCount, kindsCovered });
  });

  it('counts an item of an unknown kind as an update but shows it in no group', () => {
    const manifest = [item('x', 'template', '1.0.0'), item('norm-gbt7714', 'norm', '2.1.0')];
    const snapshot = snapshotOf(manifest);
    expect(keyFigures(snapshot)).toMatchObject({ updateCount: 1 });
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
    expect(keyFigures(snapshotOf([], { syncAt: '2024-10-16 09:30:15' }))).toMatchObject({
      syncDate: '2024-10-16',
      syncTime: '09:30:15',
    });
    expect(keyFigures(snapshotOf([]))).toMatchObject({ syncDate: '尚未同步', syncTime: '—' });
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
