// Turns the service's result into a new library paper. The result is foreign JSON:
// anything the paper cannot be built without makes the mapping fail, and the review
// then counts as failed like any other remote failure.

import {
  severities,
  type DimensionCheck,
  type Issue,
  type PackRef,
  type Paper,
  type Result,
  type ReviewStructure,
  type ReviewedParagraph,
  type RuleCount,
  type ScoreDimension,
  type Severity,
  type VersionProvenance,
} from '../records';
import type { ReviewConfig } from '../records/docTypes';
import { fail, succeed, type Failure } from './outcome';
import { firstReviewPaper } from './firstReview';

export const unreadableResultMessage = '评审结果不完整';

const sourceNames: Readonly<Record<string, string>> = {
  assess: '方法规范',
  polish: '结构润色',
  refcheck: '文献核验',
};

/** The review line an issue came from, by the report the service filed it under. */
export function sourceByReport(report: unknown): string {
  return typeof report === 'string' && Object.hasOwn(sourceNames, report) ? sourceNames[report] : '水平评估';
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isTextOrNone = (value: unknown) => value === undefined || value === null || isText(value);
const isOptionalText = (value: unknown) => value === undefined || isText(value);

function isScore(value: unknown, max: number): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= max;
}

function isSeverity(value: unknown): value is Severity {
  return severities.includes(value as Severity);
}

function isWholeNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

/**
 * True when a result issue has every field the paper needs, of the type the protocol gives it; a text
 * that is a number or an object would otherwise be shown as "[object Object]" or counted nowhere.
 */
function isWholeIssue(raw: Json, location: Json, evidence: Json, suggestion: Json): boolean {
  return (
    isText(raw.id) &&
    isText(raw.title) &&
    isOptionalText(raw.report) &&
    isOptionalText(raw.dimension) &&
    isTextOrNone(location.chapter) &&
    isWholeNumber(location.paragraph) &&
    isText(location.quote) &&
    isText(evidence.clause) &&
    isText(suggestion.advice) &&
    isTextOrNone(suggestion.rewrite)
  );
}

function mapIssue(raw: unknown): Issue | undefined {
  if (!isObject(raw)) return undefined;
  const { location, evidence, suggestion } = raw;
  if (!isObject(location) || !isObject(evidence) || !isObject(suggestion)) return undefined;
  // An issue of an unknown grade would be counted nowhere and shown in no filter.
  if (!isSeverity(raw.severity)) return undefined;
  if (!isWholeIssue(raw, location, evidence, suggestion)) return undefined;
  const chapter =
    location.chapter === undefined || location.chapter === null
      ? `第 ${text(location.paragraph)} 段`
      : text(location.chapter);
  const issue = {
    id: text(raw.id),
    sev: raw.severity,
    title: text(raw.title),
    chapter,
    source: sourceByReport(raw.report),
    quote: text(location.quote),
    clause: text(evidence.clause),
    advice: text(suggestion.advice),
  };
  const rewrite = suggestion.rewrite;
  const mapped: Issue =
    rewrite === undefined || rewrite === null
      ? { ...issue, status: 'open' }
      : { ...issue, rewrite: text(rewrite), status: 'open' };
  return {
    ...mapped,
    ...(typeof raw.dimension === 'string' && raw.dimension !== '' ? { dimension: raw.dimension } : {}),
    ...(isWholeNumber(location.paragraph) ? { paragraph: location.paragraph } : {}),
    ...(raw.reminder === true ? { reminder: true as const } : {}),
    ...(typeof raw.group === 'string' && raw.group !== '' ? { group: raw.group } : {}),
    ...(isWholeNumber(raw.count) && raw.count > 1 ? { count: raw.count } : {}),
  };
}

function mapCheck(raw: unknown): DimensionCheck[] {
  if (!isObject(raw) || !isWholeNumber(raw.findings) || typeof raw.assessed !== 'boolean') return [];
  const rule = typeof raw.name === 'string' && raw.name !== '' ? raw.name : text(raw.rule);
  return [
    { rule, findings: raw.findings, assessed: raw.assessed, ...(raw.reminder === true ? { reminder: true } : {}) },
  ];
}

function mapDimension(raw: unknown): ScoreDimension | undefined {
  if (!isObject(raw) || !isText(raw.name)) return undefined;
  const checks = Array.isArray(raw.checks) ? { checks: raw.checks.flatMap(mapCheck) } : {};
  // A dimension nothing could assess has no score; it is kept, marked, out of every total.
  if (raw.assessed === false && (raw.score === null || raw.score === undefined)) {
    return { name: raw.name, value: 0, assessed: false, note: isText(raw.note) ? raw.note : '', ...checks };
  }
  // A sub-score that is not a number would draw as nothing and sum to NaN; one past 20 breaks the radar.
  if (!isScore(raw.score, 20)) return undefined;
  return { name: raw.name, value: raw.score, ...checks };
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && v !== '') : [];
}

function packRef(value: unknown): PackRef[] {
  return isObject(value) && typeof value.id === 'string' && typeof value.version === 'string'
    ? [{ id: value.id, version: value.version }]
    : [];
}

function ruleCounts(value: unknown): RuleCount[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((raw): RuleCount[] => {
    if (!isObject(raw) || !isWholeNumber(raw.found) || !isWholeNumber(raw.listed)) return [];
    const rule = typeof raw.name === 'string' && raw.name !== '' ? raw.name : text(raw.id);
    return [{ rule, found: raw.found, listed: Math.min(raw.listed, raw.found) }];
  });
}

/**
 * The structure the service decided, when it reported every count the app shows; a result without it (an
 * older service) or with a broken one leaves the paper to its own analysis.
 */
export function structureOf(value: unknown): ReviewStructure | undefined {
  if (!isObject(value) || !isObject(value.summary)) return undefined;
  const { chapters, sections, references, figureCaptions, tableCaptions } = value.summary;
  const counts = [chapters, sections, references, figureCaptions, tableCaptions];
  if (!counts.every(isWholeNumber)) return undefined;
  const heading = value.referencesHeading;
  const referencesHeading = isObject(heading) && typeof heading.text === 'string' ? heading.text : null;
  return {
    chapters: chapters as number,
    sections: sections as number,
    references: references as number,
    figureCaptions: figureCaptions as number,
    tableCaptions: tableCaptions as number,
    referencesHeading,
  };
}

/** What the service said about its own review: packs, band, notices and per-rule counts; all optional. */
function serviceProvenance(result: Json, meta: Json, unscored: boolean): VersionProvenance {
  const structure = structureOf(meta.structure);
  return {
    kind: 'service',
    packs: [
      ...packRef(meta.pack),
      ...(Array.isArray(meta.assets) ? meta.assets.flatMap(packRef) : []),
      ...packRef(meta.baseline),
    ],
    ...(typeof result.bandLabel === 'string' && result.bandLabel !== '' ? { bandLabel: result.bandLabel } : {}),
    notices: texts(meta.notices),
    ruleCounts: ruleCounts(meta.rules),
    ...(typeof meta.scope === 'string' && meta.scope !== '' ? { scope: meta.scope } : {}),
    ...(unscored ? { unscored: true } : {}),
    ...(structure ? { structure } : {}),
  };
}

/** The paragraphs the issues point at, so the record stays small and each issue can show its context. */
function quotedParagraphs(cfg: ReviewConfig, issues: readonly Issue[]): ReviewedParagraph[] {
  const wanted = new Set(issues.flatMap((issue) => (issue.paragraph === undefined ? [] : [issue.paragraph])));
  const paragraphs = cfg.doc?.paragraphs ?? [];
  return paragraphs.filter((p) => wanted.has(p.i)).map((p) => ({ i: p.i, chapter: p.chapter, text: p.text }));
}

function mapAll<T>(list: unknown[], map: (raw: unknown) => T | undefined): T[] | undefined {
  const out: T[] = [];
  for (const raw of list) {
    const item = map(raw);
    if (item === undefined) return undefined;
    out.push(item);
  }
  return out;
}

function resultNote(bandLabel: unknown, meta: Json, issueCount: number, dropped: number): string {
  const skillName = meta.skillName === undefined || meta.skillName === null ? '评审 Skill' : String(meta.skillName);
  // A result without a band label still gets a readable note rather than a leading "undefined".
  const parts = bandLabel === undefined || bandLabel === null ? [] : [String(bandLabel)];
  parts.push(skillName, `${issueCount} 条问题`);
  const note = parts.join(' · ');
  return dropped > 0 ? `${note} · 丢弃 ${dropped} 条无证据条目` : note;
}

/** The paper of a finished remote review, dated "刚刚", placed by the caller first in the library. */
export function mapReviewResult(result: unknown, cfg: ReviewConfig, nowMs: number): Result<Paper, Failure> {
  if (!isObject(result)) return fail(unreadableResultMessage);
  const { issues: rawIssues, dimensions: rawDims, meta, dropped } = result;
  if (!Array.isArray(rawIssues) || !Array.isArray(rawDims) || !isObject(meta) || !Array.isArray(dropped)) {
    return fail(unreadableResultMessage);
  }
  if (!isTextOrNone(result.bandLabel) || !isTextOrNone(meta.skillName)) return fail(unreadableResultMessage);
  const listed = mapAll(rawIssues, mapIssue);
  // Findings beyond each rule's listed few follow the listed ones, so all of them can be shown.
  const more = mapAll(Array.isArray(result.moreIssues) ? result.moreIssues : [], mapIssue);
  const dims = mapAll(rawDims, mapDimension);
  if (!listed || !more || !dims) return fail(unreadableResultMessage);
  // No score is a result only when nothing could be assessed; otherwise a missing score is a broken result.
  const unscored = result.score === null && dims.length > 0 && dims.every((d) => d.assessed === false);
  if (!unscored && !isScore(result.score, 100)) return fail(unreadableResultMessage);
  const issues = [...listed, ...more.map((issue): Issue => ({ ...issue, unlisted: true }))];

  return succeed(
    firstReviewPaper(cfg, nowMs, {
      score: isScore(result.score, 100) ? result.score : 0,
      dims,
      issues,
      note: resultNote(unscored ? '未评分' : result.bandLabel, meta, issues.length, dropped.length),
      provenance: serviceProvenance(result, meta, unscored),
      paragraphs: quotedParagraphs(cfg, issues),
    }),
  );
}
