// What a version's score measured and what it did not: the score is one of conformance to
// writing and citation norms, a dimension no check could assess has no score, and every
// finding a rule made can be shown, the listed ones first. Pure.

import { formatNumber, isScored, type Issue, type PaperVersion, type ScoreDimension } from '../records';

/** Said of every review, whoever made it: no rule reads the research itself. */
export const defaultScope =
  '评分是规范性评分：只检查写作与引用规范（句子、术语、标点、标题、图表、摘要写法、参考文献），不评价研究内容本身。';

export function scopeLine(version: PaperVersion): string {
  const provenance = version.provenance;
  return provenance?.kind === 'service' && provenance.scope ? provenance.scope : defaultScope;
}

/** A version whose paper had nothing any check could read: it has no score. */
export function isUnscored(version: PaperVersion): boolean {
  return !isScored(version);
}

export function scoreFigure(version: PaperVersion): string {
  return isUnscored(version) ? '—' : formatNumber(version.score);
}

/** "88.5 分", or "未评分" where a unit after a dash would read as a score. */
export function scoreLabel(version: PaperVersion): string {
  return isUnscored(version) ? '未评分' : `${formatNumber(version.score)} 分`;
}

/** The band read as what it is: a level of conformance, not a verdict on the research. */
export function conformanceVerdict(band: string): string {
  return `规范性 ${band}`;
}

export const unscoredVerdict = '未评分 · 没有可检查的内容';

export function isAssessed(dim: ScoreDimension): boolean {
  return dim.assessed !== false;
}

/** The dimensions that have a score; the radar and any total use only these. */
export function scoredDims(dims: readonly ScoreDimension[]): readonly ScoreDimension[] {
  return dims.filter(isAssessed);
}

export function dimensionFigure(dim: ScoreDimension): string {
  return isAssessed(dim) ? formatNumber(dim.value) : '未评估';
}

/** A dimension's cell in a comparison: "—" where the version lacks it, "未评估" where nothing could assess it. */
export function dimensionCell(version: PaperVersion, name: string): string {
  const dim = version.dims.find((d) => d.name === name);
  return dim ? dimensionFigure(dim) : '—';
}

/** "句子过长 3 处 · 摘要没有具体发现 0 处（提醒）"; a check with nothing to read says so. */
export function checksLine(dim: ScoreDimension): string {
  const checks = dim.checks ?? [];
  if (checks.length === 0) return isAssessed(dim) ? '' : (dim.note ?? '没有针对此维度的检查项');
  return checks
    .map((c) => {
      const mark = !c.assessed ? '（无可检查内容）' : c.reminder ? '（提醒，不计分）' : '';
      return `${c.rule} ${c.findings} 处${mark}`;
    })
    .join(' · ');
}

/** The issues to list: the listed ones, or every finding (listed first) once all are asked for. */
export function visibleIssues(issues: readonly Issue[], showAll: boolean): readonly Issue[] {
  return showAll ? issues : issues.filter((issue) => issue.unlisted !== true);
}

export function unlistedCount(issues: readonly Issue[]): number {
  return issues.filter((issue) => issue.unlisted === true).length;
}
