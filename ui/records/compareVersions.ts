// What changed between two versions of one paper. An issue keeps its id from the
// version that first found it for as long as later reviews find it again, so two
// versions compare by id: an earlier issue the later version no longer lists was
// resolved, one it lists again remains, and one the earlier version did not have is
// new. The user's marks on the later version do not move an issue between these:
// the comparison says what the review found, the marks say what the user did since.

import { dimensionValue, scoreOf } from './assessment';
import { severities, type Issue, type Paper, type PaperVersion, type Severity } from './records';

export interface DimensionChange {
  readonly name: string;
  /** Undefined when the version lacks the dimension or no check could assess it. */
  readonly before: number | undefined;
  readonly after: number | undefined;
  /** After minus before, rounded to a tenth; undefined unless both sides were assessed. */
  readonly diff: number | undefined;
}

export interface VersionComparison {
  readonly before: PaperVersion;
  readonly after: PaperVersion;
  /** After minus before, rounded to a tenth; undefined unless both versions have a score. */
  readonly scoreDiff: number | undefined;
  readonly dims: readonly DimensionChange[];
  /** Earlier issues the later version no longer holds, as the earlier version had them. */
  readonly resolved: readonly Issue[];
  /** Later issues an earlier one continues, as the later version has them. */
  readonly remaining: readonly Issue[];
  /** Later issues the earlier version did not have. */
  readonly added: readonly Issue[];
}

/** Rounds to one decimal, so 86.3 − 83 reads 3.3 and not 3.2999999999999972. */
export const tenths = (value: number) => Math.round(value * 10) / 10;

export function compareVersions(before: PaperVersion, after: PaperVersion): VersionComparison {
  const earlier = new Set(before.issues.map((issue) => issue.id));
  const stillListed = new Set(after.issues.map((issue) => issue.id));
  const names = [...new Set([...before.dims.map((d) => d.name), ...after.dims.map((d) => d.name)])];
  const valueOf = (version: PaperVersion, name: string) => {
    const dim = version.dims.find((d) => d.name === name);
    return dim && dimensionValue(dim);
  };
  const scoreBefore = scoreOf(before);
  const scoreAfter = scoreOf(after);
  return {
    before,
    after,
    scoreDiff: scoreBefore === undefined || scoreAfter === undefined ? undefined : tenths(scoreAfter - scoreBefore),
    dims: names.map((name) => {
      const b = valueOf(before, name);
      const a = valueOf(after, name);
      return { name, before: b, after: a, diff: a === undefined || b === undefined ? undefined : tenths(a - b) };
    }),
    resolved: before.issues.filter((issue) => !stillListed.has(issue.id)),
    remaining: after.issues.filter((issue) => earlier.has(issue.id)),
    added: after.issues.filter((issue) => !earlier.has(issue.id)),
  };
}

/** The comparison of a version with the one before it, or undefined for the first. */
export function changeFromPrevious(paper: Paper, versionIndex: number): VersionComparison | undefined {
  const before = paper.versions[versionIndex - 1];
  const after = paper.versions[versionIndex];
  return before && after ? compareVersions(before, after) : undefined;
}

/** Issues by severity, P0 first, each group in list order. */
export function bySeverity(issues: readonly Issue[]): readonly { sev: Severity; issues: readonly Issue[] }[] {
  return severities
    .map((sev) => ({ sev, issues: issues.filter((issue) => issue.sev === sev) }))
    .filter((group) => group.issues.length > 0);
}

/** "解决 N 条 · 新增 K 条", the counts a version card and a library card show. */
export function changeCounts(change: VersionComparison): string {
  return `解决 ${change.resolved.length} 条 · 新增 ${change.added.length} 条`;
}
