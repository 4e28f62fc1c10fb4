// Reading, applying and storing the two display preferences. Storage and the root element are parameters so
// tests and the frame hand in what they have; every storage failure falls back silently to the defaults.
import { browserStore, readStored, writeStored, type KeyValueStore } from '../records/keyValueStore';
import { defaultDensity, defaultTheme, isDensityId, isThemeId, type DensityId, type ThemeId } from './preferences';

export const themeKey = 'inkwren.theme';
export const densityKey = 'inkwren.density';

/** Where the attributes go: the document's root element in the app. */
export interface AttributeTarget {
  setAttribute(name: string, value: string): void;
}

export function loadTheme(store: KeyValueStore | null = browserStore()): ThemeId {
  const stored = readStored(store, themeKey);
  return isThemeId(stored) ? stored : defaultTheme;
}

export function loadDensity(store: KeyValueStore | null = browserStore()): DensityId {
  const stored = readStored(store, densityKey);
  return isDensityId(stored) ? stored : defaultDensity;
}

/** The attribute is set before storing so the look changes even when the write fails. */
export function applyTheme(
  id: string,
  target: AttributeTarget = document.documentElement,
  store: KeyValueStore | null = browserStore(),
): void {
  target.setAttribute('data-theme', id);
  writeStored(store, themeKey, id);
}

export function applyDensity(
  id: string,
  target: AttributeTarget = document.documentElement,
  store: KeyValueStore | null = browserStore(),
): void {
  target.setAttribute('data-density', id);
  writeStored(store, densityKey, id);
}
