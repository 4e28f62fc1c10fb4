import { useEffect, useState } from 'react';
import type { Toast } from './appState';

export const toastMs = 2400;
/** A toast that offers an action stays long enough to reach it. */
export const actionToastMs = 6000;

/**
 * Whether the frame's toast shows. A new toast shows at once and restarts the count; hiding leaves the
 * text in place so the box fades out with what it last said. An action (e.g. "撤销") lasts until the
 * toast is replaced or hides.
 */
export function useToastVisible(toast: Toast | null): boolean {
  const [hiddenSeq, setHiddenSeq] = useState(0);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setHiddenSeq(toast.seq), toast.action ? actionToastMs : toastMs);
    return () => clearTimeout(timer);
  }, [toast]);
  return toast !== null && toast.seq !== hiddenSeq;
}
