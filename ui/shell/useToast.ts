import { useCallback, useEffect, useRef, useState } from 'react';

export const toastMs = 2400;
/** A toast that offers an action stays long enough to reach it. */
export const actionToastMs = 6000;

export interface ToastAction {
  readonly label: string;
  readonly run: () => void;
}

/**
 * The frame's one toast. A new call replaces the text at once and restarts the count; hiding leaves the
 * text in place so the box fades out with what it last said. An action (e.g. "撤销") lasts until the
 * toast is replaced or hides.
 */
export function useToast(): {
  text: string;
  visible: boolean;
  action: ToastAction | undefined;
  show: (text: string, action?: ToastAction) => void;
} {
  const [text, setText] = useState('');
  const [visible, setVisible] = useState(false);
  const [action, setAction] = useState<ToastAction | undefined>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback((next: string, nextAction?: ToastAction) => {
    setText(next);
    setAction(nextAction);
    setVisible(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(
      () => {
        timer.current = null;
        setVisible(false);
        setAction(undefined);
      },
      nextAction ? actionToastMs : toastMs,
    );
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { text, visible, action, show };
}
