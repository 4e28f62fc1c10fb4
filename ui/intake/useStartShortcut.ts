import { useEffect } from 'react';

/** Ctrl ↵ (⌘ ↵) starts the review whenever the start button would. */
export function useStartShortcut(start: (() => void) | undefined) {
  useEffect(() => {
    if (!start) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.isComposing) return;
      event.preventDefault();
      start();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [start]);
}
