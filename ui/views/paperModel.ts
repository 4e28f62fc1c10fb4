// Display rules shared by the library and the detail page.
import { formatGrouped, formatSigned, scoreOf, type PaperVersion } from '../records';

/**
 * Words in units of ten thousand with one decimal, an exact half rounded up.
 * Integer arithmetic keeps 11500 at "1.2" where a float division would give 1.1499….
 */
export function wanText(words: number): string {
  return (Math.floor((words + 500) / 1000) / 10).toFixed(1);
}

/**
 * A document's length as the cards show it: "3.2 万字" from ten thousand characters on, the exact
 * grouped count below (1,465 would otherwise read "0.1 万字").
 */
export function wordsText(words: number): string {
  return words >= 10000 ? `${wanText(words)} 万字` : `${formatGrouped(words)} 字`;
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

/** Characters a file name cannot hold on any desktop system. */
const unsafeNameChars = /[\\/:*?"<>|\p{Cc}]/gu;

/**
 * The whole title, made safe for a file name: characters no desktop file system takes become "_",
 * and only a title beyond 50 characters (whole code points) is cut, so the name stays within the
 * host's 200 bytes with its prefix and extension.
 */
export function fileNameTitle(title: string): string {
  return Array.from(title.replace(unsafeNameChars, '_').trim()).slice(0, 50).join('').trim();
}
