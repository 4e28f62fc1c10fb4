import { afterEach, describe, expect, it } from 'vitest';
import {
  browserStore,
  readStored,
  removeStoredWithPrefix,
  writeStored,
  type KeyValueStore,
  type ListedKeyValueStore,
} from './keyValueStore';

/** A store over a map, listed in insertion order like the engine's; `failOn` makes the second removal or the listing throw. */
function memoryStore(
  entries: Record<string, string>,
  failOn?: 'remove' | 'list',
): ListedKeyValueStore & {
  data: Map<string, string>;
} {
  const data = new Map(Object.entries(entries));
  return {
    data,
    get length() {
      if (failOn === 'list') throw new Error('SecurityError');
      return data.size;
    },
    key: (index) => [...data.keys()][index] ?? null,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => {
      if (failOn === 'remove' && data.size === 2) throw new Error('locked');
      data.delete(key);
    },
  };
}

const brokenStore: KeyValueStore = {
  getItem() {
    throw new Error('SecurityError');
  },
  setItem() {
    throw new Error('QuotaExceededError');
  },
};

describe('reading and writing never throw', () => {
  it.each([
    ['a store that throws', brokenStore],
    ['no store at all', null],
  ])('reads nothing and reports the write as not stored from %s', (_case, store) => {
    expect(readStored(store, 'inkwren.theme')).toBeNull();
    expect(writeStored(store, 'inkwren.theme', 'ink')).toBe(false);
  });

  it('reads back what it wrote, under the same key and text', () => {
    const store = memoryStore({});
    expect(writeStored(store, 'inkwren.server', '{"baseUrl":"x"}')).toBe(true);
    expect(readStored(store, 'inkwren.server')).toBe('{"baseUrl":"x"}');
  });
});

describe('removing the app keys', () => {
  it('removes every key of the prefix, also two in a row, and leaves the others', () => {
    const store = memoryStore({
      'inkwren.theme': 'ink',
      'inkwren.density': 'cozy',
      other: '1',
      'inkwren.server': '{}',
    });
    expect(removeStoredWithPrefix(store, 'inkwren.')).toBe(3);
    expect([...store.data.keys()]).toEqual(['other']);
  });

  it.each([
    ['the second removal fails', 'remove', 1],
    ['the keys cannot be listed', 'list', 0],
  ] as const)('counts only what was removed, without throwing, when %s', (_case, failOn, removed) => {
    const store = memoryStore({ 'inkwren.theme': 'ink', 'inkwren.density': 'cozy', 'inkwren.server': '{}' }, failOn);
    expect(removeStoredWithPrefix(store, 'inkwren.')).toBe(removed);
  });

  it('removes nothing without a store', () => {
    expect(removeStoredWithPrefix(null, 'inkwren.')).toBe(0);
  });
});

describe('the engine store', () => {
  const own = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
  afterEach(() => {
    if (own) Object.defineProperty(globalThis, 'localStorage', own);
    else delete (globalThis as { localStorage?: unknown }).localStorage;
  });

  it('is none when merely touching it throws, as with storage disabled by policy', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new Error('SecurityError');
      },
    });
    expect(browserStore()).toBeNull();
  });
});
