// The library's storage as an effect of the store: read once at start, then every change to the papers
// written in order. It dispatches what it learns and never changes the state itself.

import type { LibraryStore } from './libraryStore';
import type { AppStore } from './appStore';

/**
 * The frame waits for the library (a few milliseconds) so it does not flash an empty workbench, but never
 * longer than this: a slow store must not keep the window blank.
 */
export const slowLibraryMs = 1500;

/** Starts loading and keeping the library; the returned function stops both. */
export function keepLibrary(store: AppStore, library: LibraryStore): () => void {
  let live = true;
  let written = store.getState().papers;
  const unsubscribe = store.subscribe(() => {
    const { papers, libraryLoaded } = store.getState();
    if (!libraryLoaded || papers === written) return;
    written = papers;
    library.sync(papers).catch((error: unknown) => {
      const reason = error instanceof Error ? error.message : String(error);
      store.dispatch({ type: 'toastShown', text: `保存失败（${reason}），改动仍保留在本次运行中` });
    });
  });
  void library.load().then(({ papers, notice }) => {
    if (!live) return;
    performance.mark('library:loaded');
    store.dispatch({ type: 'libraryLoaded', papers, notice });
    // The lists are drawn from the summaries; the full records follow once that frame is on screen.
    requestAnimationFrame(() =>
      setTimeout(() => {
        void library.loadRecords().then((records) => {
          if (live)
            store.dispatch({
              type: 'fullRecordsRead',
              papers: records.papers,
              complete: records.complete,
              notice: records.notice,
            });
        });
      }, 0),
    );
  });
  const slow = setTimeout(() => store.dispatch({ type: 'libraryLoadSlow' }), slowLibraryMs);
  return () => {
    live = false;
    clearTimeout(slow);
    unsubscribe();
  };
}

/** Reads one paper's full record ahead of the background read, for a paper opened before it got there. */
export function readPaperNow(store: AppStore, library: LibraryStore, paperId: string): void {
  void library.loadPaper(paperId).then((full) => {
    if (full) store.dispatch({ type: 'fullRecordsRead', papers: [full], complete: false });
  });
}
