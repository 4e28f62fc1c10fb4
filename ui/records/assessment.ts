// Whether a version and its dimensions carry a score at all. A paper nothing could be
// checked in, and a dimension no check could read, are stored with 0 but have no score:
// every figure, total and change must leave them out rather than count the 0.

import type { PaperVersion, ScoreDimension } from './records';

/** False for a version nothing in the paper could be checked for; its stored 0 means nothing. */
export function isScored(version: PaperVersion): boolean {
  if (version.provenance?.kind === 'service' && version.provenance.unscored === true) return false;
  // An estimate made from an unscored version keeps its unassessed dimensions and is no more scored.
  return !(version.dims.length > 0 && version.dims.every((dim) => dim.assessed === false));
}

/** The version's score, or undefined when it has none. */
export function scoreOf(version: PaperVersion): number | undefined {
  return isScored(version) ? version.score : undefined;
}

/** The dimension's points, or undefined when no check could assess it. */
export function dimensionValue(dim: ScoreDimension): number | undefined {
  return dim.assessed === false ? undefined : dim.value;
}
