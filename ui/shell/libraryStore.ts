// The library in the web engine's IndexedDB: one record per paper (its versions and issues inside),
// a summary of each beside it for the lists, the list order and the first-run mark. A start reads
// only the summaries and draws the lists from them; the full records follow in small batches after
// the first paint, and one paper's record at once when it is opened first. Every step of the frame's
// library is written in its own transaction, in order, the summary with its record; nothing is
// written at exit. Records that cannot be read are moved aside, never dropped, and a store from a
// newer version is left untouched.

import { openDB, type DBSchema, type IDBPDatabase, type IDBPTransaction, type StoreNames } from 'idb';
import {
  diffLibrary,
  isPartial,
  paperFromSummary,
  readStoredPaper,
  storedPaper,
  summarizePaper,
  type Paper,
  type PaperSummary,
  type StoredPaper,
} from '../records';

interface LibraryDb extends DBSchema {
  papers: { key: string; value: StoredPaper };
  /** What the lists draw of each paper, written with its record. */
  summaries: { key: string; value: PaperSummary };
  meta: { key: string; value: unknown };
  /** Records that could not be read, kept for a later version or for support; never shown. */
  aside: { key: number; value: { at: number; reason: string; raw: unknown } };
}

export const libraryDbName = 'inkwren';
const dbVersion = 2;
/** Full records read per transaction in the background: small enough to keep every frame short. */
const recordBatch = 16;

export interface LibraryLoad {
  readonly papers: readonly Paper[];
  /** Said once to the user when something could not be read or the store cannot be used. */
  readonly notice?: string;
}

export interface RecordsLoad extends LibraryLoad {
  /** False when the read stopped short: papers it did not reach stay as they are. */
  readonly complete: boolean;
}

export interface LibraryStore {
  /**
   * Reads the summaries once at start (papers marked partial); on the very first run it stores and
   * returns the samples.
   */
  load(): Promise<LibraryLoad>;
  /** Reads every full record, in batches that leave the page free to draw between them. */
  loadRecords(): Promise<RecordsLoad>;
  /** One paper's full record, read ahead of the others when it is opened; undefined when unreadable. */
  loadPaper(id: string): Promise<Paper | undefined>;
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

type UpgradeTx = IDBPTransaction<LibraryDb, StoreNames<LibraryDb>[], 'versionchange'>;

/** Builds the summary of every readable record of a library kept before summaries were. */
async function addSummaries(tx: UpgradeTx) {
  const summaries = tx.objectStore('summaries');
  let cursor = await tx.objectStore('papers').openCursor();
  while (cursor) {
    const read = readStoredPaper(cursor.value);
    // Unreadable records get none: the full read sets them aside and says so.
    if (read.ok) void summaries.put(summarizePaper(read.paper));
    cursor = await cursor.continue();
  }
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
  // Papers known to be exactly what the store holds: read back whole or written. Putting a partial
  // paper in place of its record would lose its issues, and putting a read one again is wasted work.
  const asStored = new Map<string, Paper>();
  const isStored = (paper: Paper) => asStored.get(paper.id) === paper;

  const open = () =>
    openDB<LibraryDb>(name, dbVersion, {
      async upgrade(database, oldVersion, _newVersion, transaction) {
        if (oldVersion < 1) {
          database.createObjectStore('papers', { keyPath: 'id' });
          database.createObjectStore('meta');
          database.createObjectStore('aside', { autoIncrement: true });
        }
        if (oldVersion < 2) {
          database.createObjectStore('summaries', { keyPath: 'id' });
          if (oldVersion >= 1) await addSummaries(transaction);
        }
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
      performance.mark('library:opened');
    } catch (error) {
      db = undefined;
      if (error instanceof DOMException && error.name === 'VersionError') {
        return { papers: [], notice: '论文库由更新版本的 inkwren 保存，本次无法读取，已原样保留；本次的改动不会保存' };
      }
      return { papers: [], notice: `论文库无法打开（${describe(error)}），本次的改动不会保存` };
    }
    try {
      const tx = db.transaction(['summaries', 'meta'], 'readonly');
      const [raws, order, seeded] = await Promise.all([
        tx.objectStore('summaries').getAll(),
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
      let newer = 0;
      for (const raw of raws) {
        const read = paperFromSummary(raw);
        if (read.ok) papers.push(read.paper);
        else if (read.reason === 'newer') newer++;
      }
      performance.mark('library:checked');
      written = inOrder(papers, Array.isArray(order) ? order : []);
      return {
        papers: written,
        notice: newer ? `${newer} 篇论文由更新版本的 inkwren 保存，本次不显示，其余论文已正常载入` : undefined,
      };
    } catch (error) {
      // The records stay where they are; this run works in memory only.
      db.close();
      db = undefined;
      return { papers: [], notice: `论文库读取失败（${describe(error)}），已原样保留；本次的改动不会保存` };
    }
  }

  /** The next batch of raw records after `after`, in key order. */
  async function batchAfter(database: IDBPDatabase<LibraryDb>, after: string | undefined): Promise<unknown[]> {
    const range = after === undefined ? undefined : IDBKeyRange.lowerBound(after, true);
    return database.getAll('papers', range, recordBatch);
  }

  async function loadRecords(): Promise<RecordsLoad> {
    const database = db;
    if (!database) return { papers: [], complete: false };
    try {
      const papers: Paper[] = [];
      const damaged: unknown[] = [];
      let after: string | undefined;
      for (;;) {
        const raws = await batchAfter(database, after);
        for (const raw of raws) {
          const read = readStoredPaper(raw);
          if (read.ok) {
            asStored.set(read.paper.id, read.paper);
            papers.push(read.paper);
          } else if (read.reason === 'damaged') damaged.push(raw);
        }
        if (raws.length < recordBatch) break;
        const last = raws[raws.length - 1] as { id?: unknown };
        if (typeof last.id !== 'string') break;
        after = last.id;
        // Let the page draw and answer input between batches.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      performance.mark('library:records');
      if (damaged.length) await setAside(database, damaged);
      return {
        papers,
        complete: true,
        notice: damaged.length ? `${damaged.length} 篇论文记录已损坏，已另存备查，其余论文已正常载入` : undefined,
      };
    } catch (error) {
      return { papers: [], complete: false, notice: `论文记录读取失败（${describe(error)}），已原样保留` };
    }
  }

  async function loadPaper(id: string): Promise<Paper | undefined> {
    if (!db) return undefined;
    try {
      const read = readStoredPaper(await db.get('papers', id));
      if (!read.ok) return undefined;
      asStored.set(read.paper.id, read.paper);
      return read.paper;
    } catch {
      return undefined;
    }
  }

  async function writeSamples(database: IDBPDatabase<LibraryDb>) {
    const tx = database.transaction(['papers', 'summaries', 'meta'], 'readwrite');
    for (const paper of options.samples) {
      void tx.objectStore('papers').put(storedPaper(paper));
      void tx.objectStore('summaries').put(summarizePaper(paper));
      asStored.set(paper.id, paper);
    }
    void tx.objectStore('meta').put(
      options.samples.map((p) => p.id),
      'order',
    );
    void tx.objectStore('meta').put(true, 'seeded');
    await tx.done;
  }

  async function setAside(database: IDBPDatabase<LibraryDb>, raws: readonly unknown[]) {
    const tx = database.transaction(['papers', 'summaries', 'aside'], 'readwrite');
    for (const raw of raws) {
      void tx.objectStore('aside').add({ at: now(), reason: 'damaged', raw });
      const id = typeof raw === 'object' && raw !== null ? (raw as { id?: unknown }).id : undefined;
      if (typeof id === 'string') {
        void tx.objectStore('papers').delete(id);
        void tx.objectStore('summaries').delete(id);
      }
    }
    await tx.done;
  }

  async function write(next: readonly Paper[]) {
    const change = diffLibrary(written, next);
    if (!change || !db) {
      written = next;
      return;
    }
    const put = change.put.filter((paper) => !isPartial(paper) && !isStored(paper));
    if (put.length === 0 && change.remove.length === 0 && !change.order) {
      written = next;
      return;
    }
    const tx = db.transaction(['papers', 'summaries', 'meta'], 'readwrite');
    const papers = tx.objectStore('papers');
    const summaries = tx.objectStore('summaries');
    for (const paper of put) {
      void papers.put(storedPaper(paper));
      void summaries.put(summarizePaper(paper));
    }
    for (const id of change.remove) {
      void papers.delete(id);
      void summaries.delete(id);
    }
    if (change.order) void tx.objectStore('meta').put(change.order, 'order');
    await tx.done;
    for (const paper of put) asStored.set(paper.id, paper);
    for (const id of change.remove) asStored.delete(id);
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
    loadRecords,
    loadPaper,
    sync: (next) => enqueue(() => write(next)),
    clear: () =>
      enqueue(async () => {
        const count = written.length;
        if (db) {
          const tx = db.transaction(['papers', 'summaries', 'meta', 'aside'], 'readwrite');
          void tx.objectStore('papers').clear();
          void tx.objectStore('summaries').clear();
          void tx.objectStore('meta').clear();
          void tx.objectStore('aside').clear();
          await tx.done;
        }
        written = [];
        asStored.clear();
        return count;
      }),
  };
}

/** Papers in the stored order; any the order does not know (never expected) go last. */
function inOrder(papers: readonly Paper[], order: readonly unknown[]): Paper[] {
  const rank = new Map(order.map((id, i) => [id, i]));
  return [...papers].sort((a, b) => (rank.get(a.id) ?? Infinity) - (rank.get(b.id) ?? Infinity));
}
