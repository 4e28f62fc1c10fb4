// Reading, applying and storing the two display preferences. Storage and the root element are parameters so
// tests and the frame hand in what they have; every storage failure falls back silently to the defaults.
import { defaultDensity, defaultTheme, isDensityId, isThemeId, type DensityId, type ThemeId } from './preferences';

export const themeKey = 'inkwren.theme';
export const densityKey = 'inkwren.density';

export interface PreferenceStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Where the attributes go: the document's root element in the app. */
export interface AttributeTarget {
  setAttribute(name: string, value: string): void;
}

/** The engine's local storage, or none when even reaching it throws (storage disabled by policy). */
export function browserStore(): PreferenceStore | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function readStored(store: PreferenceStore | null, key: string): string | null {
  if (!store) return null;
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(store: PreferenceStore | null, key: string, value: string): void {
  if (!store) return;
  try {
    store.setItem(key, value);
  } catch {
    // A full or locked storage only costs persistence; the preference still applies for this run.
  }
}

export function loadTheme(store: PreferenceStore | null = browserStore()): ThemeId {
  const stored = readStored(store, themeKey);
  return isThemeId(stored) ? stored : defaultTheme;
}

export function loadDensity(store: PreferenceStore | null = browserStore()): DensityId {
  const stored = readStored(store, densityKey);
  return isDensityId(stored) ? stored : defaultDensity;
}

/** The attribute is set before storing so the look changes even when the write fails. */
export function applyTheme(
  id: string,
  target: AttributeTarget = document.documentElement,
  store: PreferenceStore | null = browserStore(),
): void {
  target.setAttribute('data-theme', id);
  writeStored(store, themeKey, id);
}

export function applyDensity(
  id: string,
  target: AttributeTarget = document.documentElement,
  store: PreferenceStore | null = browserStore(),
): void {
  target.setAttribute('data-density', id);
  writeStored(store, densityKey, id);
}
