// Display rules shared by the library and the detail page.
import { formatSigned, scoreOf, type PaperVersion } from '../records';

/**
 * Words in units of ten thousand with one decimal, an exact half rounded up.
 * Integer arithmetic keeps 11500 at "1.2" where a float division would give 1.1499….
 */
export function wanText(words: number): string {
  return (Math.floor((words + 500) / 1000) / 10).toFixed(1);
}

/** A score difference without float noise (service scores may carry decimals). */
export function scoreDelta(current: number, previous: number): number {
  return Math.round((current - previous) * 100) / 100;
}

/** The change of score from one version to another; undefined unless both have a score. */
export function versionDelta(current: PaperVersion, previous: PaperVersion | undefined): number | undefined {
  const now = scoreOf(current);
  const before = previous && scoreOf(previous);
  return now === undefined || before === undefined ? undefined : scoreDelta(now, before);
}

/** "+4", "-3", "0". */
export function signed(delta: number): string {
  return formatSigned(delta);
}
