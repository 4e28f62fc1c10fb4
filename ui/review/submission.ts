// What the review service receives. Key order matters to the service's idempotent
// replay and to anyone diffing request logs, so every object is built literally.

import type { FormatDigest, ReviewConfig } from '../records/docTypes';
import { disciplineOptions } from '../records';

export interface SubmissionBody {
  docId: string;
  config: {
    discipline: string;
    baseline: string;
    reportFormat: string;
    language: string;
    target: string;
    /** The discipline's own name ("新闻传播学"): `discipline` names the review asset, shared by all of them. */
    disciplineName: string;
    /** The knowledge bases and checks the user chose; the service says in its notices which it does not run. */
    knowledgeBases: string[];
    checks: string[];
    /** The school's format pack; sent only when the user chose one. */
    formatPack?: string;
  };
  assets: [{ id: string; version: string }, { id: string; version: string }];
  paragraphs: { i: number; chapter: string; text: string }[];
  stats: { words: number; chapters: number; references: number };
  /** The formatting Word applies; absent when the analysis could not read it, and the service then says so. */
  format?: FormatDigest;
}

// The service pins these versions; they deliberately do not follow the asset center.
const reviewAssetVersion = '2.5.0';
const baselineVersion = '1.0.0';

// One humanities review asset serves every discipline today; the table is where a
// discipline gets its own asset.
const humanitiesAsset = 'review-xw';
const reviewAssets: ReadonlyMap<string, string> = new Map(disciplineOptions.map((d) => [d, humanitiesAsset]));

export function reviewAssetByDiscipline(discipline: string): string {
  return reviewAssets.get(discipline) ?? humanitiesAsset;
}

const degreeTargets = new Set(['本科', '硕士', '博士']);

/** Degree theses share the master's baseline; journals and anything unknown use the CSSCI one. */
export function baselineByTarget(target: string): string {
  return degreeTargets.has(target) ? 't2-master' : 't6-cssci';
}

export function buildSubmission(cfg: ReviewConfig): SubmissionBody {
  const doc = cfg.doc;
  const discipline = reviewAssetByDiscipline(cfg.disc);
  const baseline = baselineByTarget(cfg.target);
  const body: SubmissionBody = {
    docId: `${doc.title}-${doc.words}-${doc.paragraphs.length}`,
    config: {
      discipline,
      baseline,
      reportFormat: cfg.norm,
      language: cfg.language ?? 'zh',
      target: cfg.target,
      disciplineName: cfg.disc,
      knowledgeBases: [...cfg.kb],
      checks: [...cfg.skills],
      ...(cfg.formatPack ? { formatPack: cfg.formatPack } : {}),
    },
    assets: [
      { id: discipline, version: reviewAssetVersion },
      { id: baseline, version: baselineVersion },
    ],
    paragraphs: doc.paragraphs.map((p) => ({ i: p.i, chapter: p.chapter, text: p.text })),
    stats: { words: doc.words, chapters: doc.chapterCount, references: doc.refCount },
  };
  if (doc.format) body.format = doc.format;
  return body;
}

/** "dx-{time in base 36}-{up to six base-36 characters of a random fraction}": new for every submission. */
export function idempotencyKey(nowMs: number, random: number): string {
  return `dx-${nowMs.toString(36)}-${random.toString(36).slice(2, 8)}`;
}
