// The stored shape of the library: checking a record read back from the store or a backup,
// carrying older records forward, and the backup file itself.

import type { Issue, Paper, PaperVersion, VersionProvenance } from './records';
import type { Result } from './result';

/** The schema of stored papers and backup files. Raise it with a step in `migrations`. */
export const librarySchema = 1;

/** Steps from schema n to n + 1, applied in order to a raw record before it is checked. */
export const migrations: Readonly<Record<number, (raw: Record<string, unknown>) => Record<string, unknown>>> = {};

/** Carries a raw paper of schema `from` to the current schema; undefined when it is from a newer one. */
export function migratePaper(raw: Record<string, unknown>, from: number): Record<string, unknown> | undefined {
  if (!Number.isInteger(from) || from < 1 || from > librarySchema) return undefined;
  let out = raw;
  for (let n = from; n < librarySchema; n++) {
    const step = migrations[n];
    if (!step) return undefined;
    out = step(out);
  }
  return out;
}

type Raw = Record<string, unknown>;

function isObject(value: unknown): value is Raw {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
const isText = (v: unknown): v is string => typeof v === 'string';
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const optional = (v: unknown, check: (v: unknown) => boolean) => v === undefined || check(v);

function isIssue(raw: unknown): raw is Issue {
  if (!isObject(raw)) return false;
  return (
    ['id', 'title', 'chapter', 'source', 'quote', 'clause', 'advice'].every((k) => isText(raw[k])) &&
    (raw.sev === 'P0' || raw.sev === 'P1' || raw.sev === 'P2') &&
    (raw.status === 'open' || raw.status === 'fixed' || raw.status === 'ignored') &&
    optional(raw.rewrite, isText) &&
    optional(raw.dimension, isText) &&
    optional(raw.paragraph, isNum) &&
    optional(raw.carried, (v) => v === 'new') &&
    optional(raw.unlisted, (v) => v === true) &&
    optional(raw.reminder, (v) => v === true)
  );
}

function isDimension(raw: unknown): boolean {
  return (
    isObject(raw) &&
    isText(raw.name) &&
    isNum(raw.value) &&
    optional(raw.assessed, (v) => v === false) &&
    optional(raw.note, isText) &&
    optional(
      raw.checks,
      (v) =>
        Array.isArray(v) &&
        v.every((c) => isObject(c) && isText(c.rule) && isNum(c.findings) && typeof c.assessed === 'boolean'),
    )
  );
}

function isProvenance(raw: unknown): raw is VersionProvenance {
  if (!isObject(raw)) return false;
  if (raw.kind === 'simulation' || raw.kind === 'estimate' || raw.kind === 'sample') return true;
  return (
    raw.kind === 'service' &&
    Array.isArray(raw.packs) &&
    raw.packs.every((p) => isObject(p) && isText(p.id) && isText(p.version)) &&
    Array.isArray(raw.notices) &&
    raw.notices.every(isText) &&
    Array.isArray(raw.ruleCounts) &&
    raw.ruleCounts.every((r) => isObject(r) && isText(r.rule) && isNum(r.found) && isNum(r.listed)) &&
    optional(raw.bandLabel, isText) &&
    optional(raw.scope, isText) &&
    optional(raw.unscored, (v) => v === true) &&
    optional(raw.structure, isStructure)
  );
}

function isStructure(raw: unknown): boolean {
  return (
    isObject(raw) &&
    ['chapters', 'sections', 'references', 'figureCaptions', 'tableCaptions'].every((k) => isNum(raw[k])) &&
    (raw.referencesHeading === null || isText(raw.referencesHeading))
  );
}

function isVersion(raw: unknown, paperId: string, index: number): raw is PaperVersion {
  if (!isObject(raw)) return false;
  return (
    raw.v === index + 1 &&
    raw.id === `${paperId}v${index + 1}` &&
    isText(raw.date) &&
    optional(raw.dateMs, isNum) &&
    isNum(raw.score) &&
    (raw.mode === '初检' || raw.mode === '复审') &&
    optional(raw.note, isText) &&
    Array.isArray(raw.dims) &&
    raw.dims.every(isDimension) &&
    Array.isArray(raw.issues) &&
    raw.issues.every(isIssue) &&
    optional(raw.provenance, isProvenance) &&
    optional(raw.userNote, isText) &&
    optional(raw.paragraphs, isParagraphs) &&
    optional(raw.docx, (v) => v instanceof Uint8Array)
  );
}

function isParagraphs(raw: unknown): boolean {
  return Array.isArray(raw) && raw.every((p) => isObject(p) && isNum(p.i) && isText(p.chapter) && isText(p.text));
}

/** The paper when the raw value is a whole, consistent paper of the current schema; undefined otherwise. */
export function checkPaper(raw: unknown): Paper | undefined {
  if (!isObject(raw) || !isText(raw.id) || raw.id === '') return undefined;
  const id = raw.id;
  const ok =
    ['title', 'disc', 'target', 'type', 'updatedAt'].every((k) => isText(raw[k])) &&
    ['words', 'chapters', 'refCount'].every((k) => isNum(raw[k])) &&
    optional(raw.updatedAtMs, isNum) &&
    optional(raw.sample, (v) => v === true) &&
    Array.isArray(raw.versions) &&
    raw.versions.every((v, i) => isVersion(v, id, i));
  return ok ? (raw as unknown as Paper) : undefined;
}

/** One stored paper: the record keeps its schema so a later version can carry it forward. */
export interface StoredPaper {
  readonly id: string;
  readonly schema: number;
  readonly paper: Paper;
}

export function storedPaper(paper: Paper): StoredPaper {
  return { id: paper.id, schema: librarySchema, paper };
}

export type ReadResult = { ok: true; paper: Paper } | { ok: false; reason: 'newer' | 'damaged' };

/** A record read back from the store, carried to the current schema and checked. */
export function readStoredPaper(raw: unknown): ReadResult {
  if (!isObject(raw) || !isNum(raw.schema)) return { ok: false, reason: 'damaged' };
  if (raw.schema > librarySchema) return { ok: false, reason: 'newer' };
  const migrated = isObject(raw.paper) ? migratePaper(raw.paper, raw.schema) : undefined;
  const paper = migrated && checkPaper(migrated);
  return paper ? { ok: true, paper } : { ok: false, reason: 'damaged' };
}

// A kept .docx travels in the backup as base64 under one marker key, and comes back as bytes.
const bytesKey = '$base64';

function writeBytes(_key: string, value: unknown): unknown {
  if (!(value instanceof Uint8Array)) return value;
  let binary = '';
  for (let i = 0; i < value.length; i += 0x8000) binary += String.fromCharCode(...value.subarray(i, i + 0x8000));
  return { [bytesKey]: btoa(binary) };
}

function readBytes(_key: string, value: unknown): unknown {
  if (!isObject(value) || Object.keys(value).length !== 1 || typeof value[bytesKey] !== 'string') return value;
  const binary = atob(value[bytesKey]);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The backup file's marker, so any other JSON is told apart from a library. */
export const backupFormat = 'inkwren-library';

export function backupJson(papers: readonly Paper[], exportedAt: number): string {
  return JSON.stringify({ format: backupFormat, schema: librarySchema, exportedAt, papers }, writeBytes, 1);
}

/** The file name of a backup made at `at`; the host adds a number instead of overwriting. */
export function backupFileName(at: number): string {
  const d = new Date(at);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `inkwren-论文库-${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}-${pad(d.getHours())}${pad(d.getMinutes())}.json`;
}

/** Reads a backup file's text; one clear message for a file that is not a library, from a newer version, or damaged. */
export function parseBackup(text: string): Result<readonly Paper[]> {
  let raw: unknown;
  try {
    raw = JSON.parse(text, readBytes);
  } catch {
    return { ok: false, message: '文件已损坏，无法读取：不是完整的 JSON' };
  }
  if (!isObject(raw) || raw.format !== backupFormat) return { ok: false, message: '这不是 inkwren 论文库备份文件' };
  if (!isNum(raw.schema) || !Array.isArray(raw.papers)) return { ok: false, message: '备份文件已损坏，无法读取' };
  if (raw.schema > librarySchema) return { ok: false, message: '备份来自更新版本的 inkwren，请先升级再导入' };
  const papers: Paper[] = [];
  const ids = new Set<string>();
  for (const item of raw.papers) {
    const migrated = isObject(item) ? migratePaper(item, raw.schema) : undefined;
    const paper = migrated && checkPaper(migrated);
    if (!paper || ids.has(paper.id)) return { ok: false, message: '备份文件已损坏，无法读取：其中有不完整的论文记录' };
    ids.add(paper.id);
    papers.push(paper);
  }
  return { ok: true, value: papers };
}

export interface MergeResult {
  readonly papers: readonly Paper[];
  readonly added: number;
  readonly same: number;
  readonly copies: number;
}

function withId(paper: Paper, id: string): Paper {
  return { ...paper, id, versions: paper.versions.map((v) => ({ ...v, id: `${id}v${v.v}` })) };
}

/**
 * Merges imported papers by id. Nothing stored is replaced: an identical paper is skipped, and an
 * imported paper whose id is taken by different content comes in as a copy under a fresh id.
 * New papers go after the stored ones, in the file's order.
 */
export function mergeImport(papers: readonly Paper[], imported: readonly Paper[], now: number): MergeResult {
  const byId = new Map(papers.map((paper) => [paper.id, paper]));
  const taken = new Set(byId.keys());
  const incoming: Paper[] = [];
  let same = 0;
  let copies = 0;
  let seq = 0;
  for (const paper of imported) {
    const existing = byId.get(paper.id);
    if (existing && JSON.stringify(existing, writeBytes) === JSON.stringify(paper, writeBytes)) {
      same++;
      continue;
    }
    let id = paper.id;
    if (taken.has(id)) {
      do id = `p${now}i${seq++}`;
      while (taken.has(id));
      copies++;
    }
    taken.add(id);
    incoming.push(id === paper.id ? paper : withId(paper, id));
  }
  const added = incoming.length - copies;
  return { papers: incoming.length ? [...papers, ...incoming] : papers, added, same, copies };
}
