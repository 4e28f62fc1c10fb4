/**
 * The engine's local storage, where the app keeps its small settings records ("inkwren.*" keys). Reaching,
 * reading or writing it may throw (storage disabled by policy, full, locked), and none of that may stop
 * the app: a read falls back to nothing, a failed write keeps the value in memory for this run only.
 * Stores are parameters wherever they are used, so tests hand in a map or a store that throws.
 */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** A store whose keys can also be listed and removed, as clearing the app's data needs. The engine's is one. */
export interface ListedKeyValueStore extends KeyValueStore {
  readonly length: number;
  key(index: number): string | null;
  removeItem(key: string): void;
}

/** The engine's local storage, or none when the engine has none or merely touching it throws. */
export function browserStore(): ListedKeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored text, or null when there is none or the store cannot be read. */
export function readStored(store: KeyValueStore | null, key: string): string | null {
  if (!store) return null;
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

/** Whether the value was stored; a full or locked store answers false instead of throwing. */
export function writeStored(store: KeyValueStore | null, key: string, value: string): boolean {
  if (!store) return false;
  try {
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes every key that starts with the prefix; answers how many were removed, which a failure stops. */
export function removeStoredWithPrefix(store: ListedKeyValueStore | null, prefix: string): number {
  if (!store) return 0;
  let removed = 0;
  try {
    // Listed first: removing while walking the indices would skip the key after each removed one.
    const keys: string[] = [];
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key?.startsWith(prefix)) keys.push(key);
    }
    for (const key of keys) {
      store.removeItem(key);
      removed++;
    }
    return removed;
  } catch {
    return removed;
  }
}
