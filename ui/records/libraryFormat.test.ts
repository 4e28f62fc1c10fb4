import { describe, expect, it } from 'vitest';
import {
  backupJson,
  checkPaper,
  librarySchema,
  mergeImport,
  migratePaper,
  parseBackup,
  readStoredPaper,
  storedPaper,
} from './libraryFormat';
import { sampleLibrary } from './sampleLibrary';
import type { Paper } from './records';

const p1 = sampleLibrary[0];
const own: Paper = {
  ...p1,
  id: 'p1700000000000',
  sample: undefined,
  updatedAtMs: 1_700_000_000_000,
  versions: p1.versions.map((v) => ({
    ...v,
    id: `p1700000000000v${v.v}`,
    dateMs: 1_700_000_000_000,
    provenance: { kind: 'service', packs: [{ id: 'xc-core', version: '1.2.0' }], notices: [], ruleCounts: [] },
  })),
};
const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
// A stored record as plain JSON, reached into freely to damage it.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Loose = Record<string, any>;

describe('checkPaper', () => {
  it('accepts every sample paper and a stored paper of the user', () => {
    for (const paper of [...sampleLibrary, own]) expect(checkPaper(clone(paper))).toBeTruthy();
  });

  const broken: [string, (p: Loose) => void][] = [
    ['a missing title', (p) => delete p.title],
    ['a version out of order', (p) => (p.versions[1].v = 3)],
    ['a version id of another paper', (p) => (p.versions[0].id = 'p9v1')],
    ['an unknown severity', (p) => (p.versions[0].issues[0].sev = 'P3')],
    ['an unknown status', (p) => (p.versions[0].issues[0].status = 'done')],
    ['a score that is text', (p) => (p.versions[0].score = '68')],
    ['a service provenance without its packs', (p) => (p.versions[0].provenance = { kind: 'service', notices: [] })],
    ['an unknown provenance', (p) => (p.versions[0].provenance = { kind: 'guess' })],
    ['issues that are not a list', (p) => (p.versions[0].issues = {})],
    ['a kept file that is not bytes', (p) => (p.versions[0].docx = { 0: 80, 1: 75 })],
    ['reviewed paragraphs without their text', (p) => (p.versions[0].paragraphs = [{ i: 0, chapter: '' }])],
  ];
  it.each(broken)('rejects a paper with %s instead of loading a half record', (_case, damage) => {
    const raw = clone(own) as Loose;
    damage(raw);
    expect(checkPaper(raw)).toBeUndefined();
  });
});

describe('stored records and migration', () => {
  it('reads back what it stores', () => {
    expect(readStoredPaper(clone(storedPaper(own)))).toEqual({ ok: true, paper: own });
  });

  it.each([
    ['a newer schema', { id: 'x', schema: librarySchema + 1, paper: {} }, 'newer'],
    ['no schema', { id: 'x', paper: own }, 'damaged'],
    ['a damaged paper', { id: 'x', schema: librarySchema, paper: { id: 'x' } }, 'damaged'],
    ['not a record', 'garbage', 'damaged'],
  ])('tells %s apart so nothing is dropped silently', (_case, raw, reason) => {
    expect(readStoredPaper(raw)).toEqual({ ok: false, reason });
  });

  it.each([
    [0, undefined],
    [librarySchema, 'same'],
    [librarySchema + 1, undefined],
  ])('carries a record of schema %s forward only from a schema it knows', (from, expected) => {
    const raw = clone(own) as unknown as Record<string, unknown>;
    const out = migratePaper(raw, from);
    expect(out === undefined ? undefined : out === raw ? 'same' : 'changed').toBe(expected);
  });
});

describe('parseBackup', () => {
  it('carries a kept .docx through the file as the same bytes', () => {
    const docx = Uint8Array.from({ length: 70_000 }, (_, i) => (i * 7) % 256);
    const withFile: Paper = { ...own, versions: [{ ...own.versions[0], docx }, ...own.versions.slice(1)] };
    const parsed = parseBackup(backupJson([withFile], 1));
    expect(parsed.ok && parsed.value[0].versions[0].docx).toEqual(docx);
  });

  it('reads back an exported library whole', () => {
    const parsed = parseBackup(backupJson([own, ...sampleLibrary], 1));
    expect(parsed).toEqual({ ok: true, value: [own, ...sampleLibrary].map(clone) });
  });

  it.each([
    ['a damaged file', '{"format":"inkwren-library","schema":1,"pap', '文件已损坏，无法读取：不是完整的 JSON'],
    ['a non-library JSON', '{"name":"package","version":"1.0.0"}', '这不是 inkwren 论文库备份文件'],
    ['a JSON list', '[1,2,3]', '这不是 inkwren 论文库备份文件'],
    [
      'a file from a newer schema',
      JSON.stringify({ format: 'inkwren-library', schema: librarySchema + 1, papers: [] }),
      '备份来自更新版本的 inkwren，请先升级再导入',
    ],
    [
      'a library with a broken paper',
      JSON.stringify({ format: 'inkwren-library', schema: librarySchema, papers: [{ id: 'p1' }] }),
      '备份文件已损坏，无法读取：其中有不完整的论文记录',
    ],
    [
      'a library with one id twice',
      JSON.stringify({ format: 'inkwren-library', schema: librarySchema, papers: [own, own] }),
      '备份文件已损坏，无法读取：其中有不完整的论文记录',
    ],
  ])('gives one clear message for %s', (_case, text, message) => {
    expect(parseBackup(text)).toEqual({ ok: false, message });
  });
});

describe('mergeImport', () => {
  it('adds new papers after the stored ones and skips identical ones', () => {
    const merged = mergeImport([sampleLibrary[1]], clone([sampleLibrary[1], own]), 5);
    expect(merged.papers.map((p) => p.id)).toEqual(['p2', own.id]);
    expect([merged.added, merged.same, merged.copies]).toEqual([1, 1, 0]);
  });

  it('never replaces a stored paper: a different paper under a taken id comes in as a copy', () => {
    const stored = [own];
    const changed = { ...clone(own), title: '另一篇' };
    const merged = mergeImport(stored, [changed], 42);
    expect(merged.papers[0]).toBe(own);
    const copy = merged.papers[1];
    expect(copy.title).toBe('另一篇');
    expect(copy.id).toBe('p42i0');
    expect(copy.versions.map((v) => v.id)).toEqual(['p42i0v1', 'p42i0v2']);
    expect(checkPaper(copy)).toBeTruthy();
    expect(merged.copies).toBe(1);
  });

  it('returns the same list when the file brings nothing new', () => {
    const stored = [own];
    expect(mergeImport(stored, [clone(own)], 1).papers).toBe(stored);
  });
});
