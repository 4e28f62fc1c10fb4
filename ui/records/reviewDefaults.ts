// The choices every new review starts from, set once in settings and kept in local storage with the other
// preferences. Read by the new-review page each time it opens, so a change applies to the next review.
import { browserStore, readStored, writeStored, type KeyValueStore } from './keyValueStore';
import {
  disciplineOptions,
  formatPackChoices,
  noFormatCheck,
  referenceFormatOptions,
  targetLevelOptions,
  type FormatPackOption,
} from './options';

export const reviewDefaultsKey = 'inkwren.defaults';

export interface ReviewDefaults {
  target: string;
  disc: string;
  /**
   * The school format pack by its id, which stays the same when a pack is renamed or updated; null for
   * "不检查格式".
   */
  formatPack: string | null;
  norm: string;
  /** Whether the detection report is saved after every review the service made. */
  autoReport: boolean;
}

export const factoryDefaults: ReviewDefaults = Object.freeze({
  target: 'CSSCI',
  disc: disciplineOptions[0],
  formatPack: null,
  norm: referenceFormatOptions[0],
  autoReport: true,
});

/** Degree theses; every other target level is a journal. */
const thesisTargets: readonly string[] = ['本科', '硕士', '博士'];

export function isThesisTarget(target: string): boolean {
  return thesisTargets.includes(target);
}

const choice = (value: unknown, options: readonly string[], fallback: string): string =>
  typeof value === 'string' && options.includes(value) ? value : fallback;

/**
 * The stored defaults, each field checked on its own: a field that is missing, of the wrong kind or no longer
 * among the options falls back to its factory value and the others are kept. The pack id is kept as stored
 * even when no pack of that id is offered now (the list of packs can change under it); `offeredFormatPack`
 * decides what that means when the defaults are used.
 */
export function parseReviewDefaults(text: string | null): ReviewDefaults {
  if (!text) return factoryDefaults;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return factoryDefaults;
  }
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return factoryDefaults;
  const record = raw as Record<string, unknown>;
  return {
    target: choice(record.target, targetLevelOptions, factoryDefaults.target),
    disc: choice(record.disc, disciplineOptions, factoryDefaults.disc),
    formatPack: typeof record.formatPack === 'string' && record.formatPack !== '' ? record.formatPack : null,
    norm: choice(record.norm, referenceFormatOptions, factoryDefaults.norm),
    autoReport: typeof record.autoReport === 'boolean' ? record.autoReport : factoryDefaults.autoReport,
  };
}

export function loadReviewDefaults(store: KeyValueStore | null = browserStore()): ReviewDefaults {
  return parseReviewDefaults(readStored(store, reviewDefaultsKey));
}

/** Whether it was stored; the running app uses the new defaults either way. */
export function saveReviewDefaults(defaults: ReviewDefaults, store: KeyValueStore | null = browserStore()): boolean {
  return writeStored(store, reviewDefaultsKey, JSON.stringify(defaults));
}

/**
 * The "学校格式规范" entry the defaults stand for among the packs offered now. A default whose pack is no longer
 * offered (removed, or not installed on this machine) gives "不检查格式", and `missing` says so.
 */
export function offeredFormatPack(
  defaults: Pick<ReviewDefaults, 'formatPack'>,
  packs: readonly FormatPackOption[] = formatPackChoices(),
): { option: FormatPackOption; missing: boolean } {
  const none = packs.find((p) => p.id === undefined) ?? { name: noFormatCheck };
  if (defaults.formatPack === null) return { option: none, missing: false };
  const found = packs.find((p) => p.id === defaults.formatPack);
  return found ? { option: found, missing: false } : { option: none, missing: true };
}
