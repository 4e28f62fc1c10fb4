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
  });
  const slow = setTimeout(() => store.dispatch({ type: 'libraryLoadSlow' }), slowLibraryMs);
  return () => {
    live = false;
    clearTimeout(slow);
    unsubscribe();
  };
}
