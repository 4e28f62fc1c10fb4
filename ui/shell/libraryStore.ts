// The library in the web engine's IndexedDB: one record per paper (its versions and issues inside),
// the list order and the first-run mark beside them. Every step of the frame's library is written in
// its own transaction, in order; nothing is written at exit. Records that cannot be read are moved
// aside, never dropped, and a store from a newer version is left untouched.

import { openDB, type DBSchema, type IDBPDatabase } from 'idb';
import { diffLibrary, readStoredPaper, storedPaper, type Paper, type StoredPaper } from '../records';

interface LibraryDb extends DBSchema {
  papers: { key: string; value: StoredPaper };
  meta: { key: string; value: unknown };
  /** Records that could not be read, kept for a later version or for support; never shown. */
  aside: { key: number; value: { at: number; reason: string; raw: unknown } };
}

export const libraryDbName = 'inkwren';
const dbVersion = 1;

export interface LibraryLoad {
  readonly papers: readonly Paper[];
  /** Said once to the user when something could not be read or the store cannot be used. */
  readonly notice?: string;
}

export interface LibraryStore {
  /** Reads the library once at start; on the very first run it stores and returns the samples. */
  load(): Promise<LibraryLoad>;
  /**
   * Writes what changed between the last library written and `next`. A failed write rejects and
   * leaves the baseline where it was, so the next step writes the missed change as well.
   */
  sync(next: readonly Paper[]): Promise<void>;
  /** Deletes every stored paper, the order and the first-run mark; answers how many papers there were. */
  clear(): Promise<number>;
}

function describe(error: unknown): string {
  if (error instanceof DOMException && error.name === 'QuotaExceededError') return '磁盘空间不足';
  return error instanceof Error ? error.message : String(error);
}

export function createLibraryStore(options: {
  samples: readonly Paper[];
  name?: string;
  now?: () => number;
}): LibraryStore {
  const name = options.name ?? libraryDbName;
  const now = options.now ?? Date.now;
  let db: IDBPDatabase<LibraryDb> | undefined;
  let written: readonly Paper[] = [];
  let queue: Promise<void> = Promise.resolve();

  const open = () =>
    openDB<LibraryDb>(name, dbVersion, {
      upgrade(database) {
        database.createObjectStore('papers', { keyPath: 'id' });
        database.createObjectStore('meta');
        database.createObjectStore('aside', { autoIncrement: true });
      },
      // Another window of a newer version wants to upgrade: let it, and stop writing here.
      blocking() {
        db?.close();
        db = undefined;
      },
    });

  async function load(): Promise<LibraryLoad> {
    performance.mark('library:open');
    try {
      db = await open();
    } catch (error) {
      db = undefined;
      if (error instanceof DOMException && error.name === 'VersionError') {
        return { papers: [], notice: '论文库由更新版本的 inkwren 保存，本次无法读取，已原样保留；本次的改动不会保存' };
      }
      return { papers: [], notice: `论文库无法打开（${describe(error)}），本次的改动不会保存` };
    }
    try {
      const tx = db.transaction(['papers', 'meta'], 'readonly');
      const [raws, order, seeded] = await Promise.all([
        tx.objectStore('papers').getAll(),
        tx.objectStore('meta').get('order'),
        tx.objectStore('meta').get('seeded'),
      ]);
      await tx.done;
      performance.mark('library:read');
      if (raws.length === 0 && seeded !== true) {
        await writeSamples(db);
        written = options.samples;
        return { papers: written };
      }
      const papers: Paper[] = [];
      const damaged: unknown[] = [];
      let newer = 0;
      for (const raw of raws) {
        const read = readStoredPaper(raw);
        if (read.ok) papers.push(read.paper);
        else if (read.reason === 'newer') newer++;
        else damaged.push(raw);
      }
      performance.mark('library:checked');
      if (damaged.length) await setAside(db, damaged);
      written = inOrder(papers, Array.isArray(order) ? order : []);
      const notices = [
        damaged.length ? `${damaged.length} 篇论文记录已损坏，已另存备查` : '',
        newer ? `${newer} 篇论文由更新版本的 inkwren 保存，本次不显示` : '',
      ].filter(Boolean);
      return { papers: written, notice: notices.length ? `${notices.join('；')}，其余论文已正常载入` : undefined };
    } catch (error) {
      // The records stay where they are; this run works in memory only.
      db.close();
      db = undefined;
      return { papers: [], notice: `论文库读取失败（${describe(error)}），已原样保留；本次的改动不会保存` };
    }
  }

  async function writeSamples(database: IDBPDatabase<LibraryDb>) {
    const tx = database.transaction(['papers', 'meta'], 'readwrite');
    for (const paper of options.samples) void tx.objectStore('papers').put(storedPaper(paper));
    void tx.objectStore('meta').put(
      options.samples.map((p) => p.id),
      'order',
    );
    void tx.objectStore('meta').put(true, 'seeded');
    await tx.done;
  }

  async function setAside(database: IDBPDatabase<LibraryDb>, raws: readonly unknown[]) {
    const tx = database.transaction(['papers', 'aside'], 'readwrite');
    for (const raw of raws) {
      void tx.objectStore('aside').add({ at: now(), reason: 'damaged', raw });
      const id = typeof raw === 'object' && raw !== null ? (raw as { id?: unknown }).id : undefined;
      if (typeof id === 'string') void tx.objectStore('papers').delete(id);
    }
    await tx.done;
  }

  async function write(next: readonly Paper[]) {
    const change = diffLibrary(written, next);
    if (!change || !db) {
      written = next;
      return;
    }
    const tx = db.transaction(['papers', 'meta'], 'readwrite');
    const papers = tx.objectStore('papers');
    for (const paper of change.put) void papers.put(storedPaper(paper));
    for (const id of change.remove) void papers.delete(id);
    if (change.order) void tx.objectStore('meta').put(change.order, 'order');
    await tx.done;
    written = next;
  }

  function enqueue<T>(job: () => Promise<T>): Promise<T> {
    const run = queue.then(job);
    queue = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  return {
    load,
    sync: (next) => enqueue(() => write(next)),
    clear: () =>
      enqueue(async () => {
        const count = written.length;
        if (db) {
          const tx = db.transaction(['papers', 'meta', 'aside'], 'readwrite');
          void tx.objectStore('papers').clear();
          void tx.objectStore('meta').clear();
          void tx.objectStore('aside').clear();
          await tx.done;
        }
        written = [];
        return count;
      }),
  };
}

/** Papers in the stored order; any the order does not know (never expected) go last. */
function inOrder(papers: readonly Paper[], order: readonly unknown[]): Paper[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  return [...papers].sort((a, b) => (rank.get(a.id) ?? Infinity) - (rank.get(b.id) ?? Infinity));
}
