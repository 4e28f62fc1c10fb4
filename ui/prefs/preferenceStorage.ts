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

/**
 * The stored theme when the user chose one; otherwise the desktop decides: a desktop that asks for more
 * contrast (the toolkit's high-contrast theme, or the engine's `prefers-contrast: more`) opens in "contrast".
 */
export function loadTheme(
  store: KeyValueStore | null = browserStore(),
  desktopWantsContrast: boolean = desktopPrefersContrast(),
): ThemeId {
  const stored = readStored(store, themeKey);
  if (isThemeId(stored)) return stored;
  return desktopWantsContrast ? 'contrast' : defaultTheme;
}

/**
 * The look at start. Only a value the user stored is kept: a stored value outside the catalog is replaced by the
 * theme the start opens with, while nothing stored stays nothing, so the desktop keeps deciding until the user picks.
 */
export function startTheme(
  store: KeyValueStore | null = browserStore(),
  desktopWantsContrast: boolean = desktopPrefersContrast(),
): ThemeId {
  const id = loadTheme(store, desktopWantsContrast);
  const stored = readStored(store, themeKey);
  if (stored !== null && stored !== id) writeStored(store, themeKey, id);
  return id;
}

/** The host sets `inkwrenDesktop` before the page runs when the toolkit's theme is a high-contrast one. */
interface DesktopLook {
  inkwrenDesktop?: { highContrast?: boolean };
  matchMedia?: (query: string) => { matches: boolean };
}

export function desktopPrefersContrast(look: DesktopLook | undefined = globalThis as DesktopLook): boolean {
  if (!look) return false;
  if (look.inkwrenDesktop?.highContrast === true) return true;
  try {
    return look.matchMedia?.('(prefers-contrast: more)').matches === true;
  } catch {
    // An engine without the media feature answers as a desktop without the wish.
    return false;
  }
}

export function loadDensity(store: KeyValueStore | null = browserStore()): DensityId {
  const stored = readStored(store, densityKey);
  return isDensityId(stored) ? stored : defaultDensity;
}

/** The look alone, for a theme the desktop chose: nothing is stored. */
export function showTheme(id: string, target: AttributeTarget = document.documentElement): void {
  target.setAttribute('data-theme', id);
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
