import { useEffect } from 'react';
import { isPaletteShortcut } from './palette';

/**
 * The application's two shortcuts. Listening in the capture phase on the window lets Ctrl K work inside
 * any input, and suppressing its default keeps the "k" out of that input.
 */
export function usePaletteShortcuts(open: () => void, close: () => void): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isPaletteShortcut(event)) {
        event.preventDefault();
        open();
      } else if (event.key === 'Escape') {
        close();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, close]);
}
