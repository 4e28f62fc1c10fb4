import { useEffect } from 'react';
import { frameShortcut } from './palette';

/**
 * The frame's shortcuts. Listening in the capture phase on the window lets Ctrl K and Ctrl N work inside
 * any input, and suppressing their default keeps the letter out of that input (and the engine from
 * opening a window of its own on Ctrl N).
 */
export function usePaletteShortcuts(open: () => void, close: () => void, newReview: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const shortcut = frameShortcut(event);
      if (shortcut) {
        event.preventDefault();
        if (shortcut === 'palette') open();
        else newReview();
      } else if (event.key === 'Escape') {
        close();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, close, newReview]);
}
