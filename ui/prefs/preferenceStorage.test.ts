import { describe, expect, it } from 'vitest';
import type { KeyValueStore } from '../records/keyValueStore';
import {
  applyDensity,
  applyTheme,
  desktopPrefersContrast,
  loadDensity,
  loadTheme,
  startTheme,
} from './preferenceStorage';

function memoryStore(entries: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...entries };
  return {
    data,
    getItem: (key) => (key in data ? data[key] : null),
    setItem: (key, value) => {
      data[key] = value;
    },
  };
}

const brokenStore: KeyValueStore = {
  getItem: () => {
    throw new Error('storage disabled');
  },
  setItem: () => {
    throw new Error('quota exceeded');
  },
};

describe('loading preferences', () => {
  it.each([
    ['celadon', 'celadon'],
    ['ink', 'ink'],
    ['Ink', 'paper'],
    [' ink', 'paper'],
    ['dark', 'paper'],
    ['', 'paper'],
  ])('accepts only exact catalog ids for the theme: %j opens as %s', (stored, expected) => {
    expect(loadTheme(memoryStore({ 'inkwren.theme': stored }))).toBe(expected);
  });

  it.each([
    ['cozy', 'cozy'],
    ['COMPACT', 'standard'],
    ['"compact"', 'standard'],
  ])('accepts only exact catalog ids for the density: %j opens as %s', (stored, expected) => {
    expect(loadDensity(memoryStore({ 'inkwren.density': stored }))).toBe(expected);
  });

  it('opens with the defaults when nothing is stored, storage throws or is unreachable', () => {
    for (const store of [memoryStore(), brokenStore, null]) {
      expect([loadTheme(store, false), loadDensity(store)]).toEqual(['paper', 'standard']);
    }
  });
});

describe('following the desktop until the user picks a theme', () => {
  it.each([
    [{}, true, 'contrast', {}],
    [{}, false, 'paper', {}],
    [{ 'inkwren.theme': 'amber' }, true, 'amber', { 'inkwren.theme': 'amber' }],
    [{ 'inkwren.theme': 'contrast' }, false, 'contrast', { 'inkwren.theme': 'contrast' }],
    [{ 'inkwren.theme': 'Ink' }, true, 'contrast', { 'inkwren.theme': 'contrast' }],
    [{ 'inkwren.theme': 'Ink' }, false, 'paper', { 'inkwren.theme': 'paper' }],
  ])('stored %j, desktop wants contrast %s: opens in %s and leaves %j stored', (entries, wants, id, after) => {
    const store = memoryStore(entries);
    expect(startTheme(store, wants)).toBe(id);
    expect(store.data).toEqual(after);
  });

  it.each([
    ['the host says the toolkit theme is high-contrast', { inkwrenDesktop: { highContrast: true } }, true],
    [
      'the engine matches prefers-contrast: more',
      { matchMedia: (q: string) => ({ matches: q === '(prefers-contrast: more)' }) },
      true,
    ],
    ['neither', { inkwrenDesktop: {}, matchMedia: () => ({ matches: false }) }, false],
    [
      'an engine whose media query throws',
      {
        matchMedia: () => {
          throw new Error('unsupported');
        },
      },
      false,
    ],
    ['no window at all', undefined, false],
  ])('reads the desktop wish when %s', (_name, look, expected) => {
    expect(desktopPrefersContrast(look)).toBe(expected);
  });
});

describe('applying preferences', () => {
  it('sets the root attribute and stores the bare id', () => {
    const attrs: Record<string, string> = {};
    const target = { setAttribute: (name: string, value: string) => void (attrs[name] = value) };
    const store = memoryStore();
    applyTheme('amber', target, store);
    applyDensity('compact', target, store);
    expect(attrs).toEqual({ 'data-theme': 'amber', 'data-density': 'compact' });
    expect(store.data).toEqual({ 'inkwren.theme': 'amber', 'inkwren.density': 'compact' });
  });

  it('still changes the look when the write fails', () => {
    const attrs: Record<string, string> = {};
    const target = { setAttribute: (name: string, value: string) => void (attrs[name] = value) };
    expect(() => applyTheme('ink', target, brokenStore)).not.toThrow();
    expect(() => applyDensity('cozy', target, null)).not.toThrow();
    expect(attrs).toEqual({ 'data-theme': 'ink', 'data-density': 'cozy' });
  });
});
