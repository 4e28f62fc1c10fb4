import { useCallback, useEffect, useRef, useState } from 'react';

export const toastMs = 2400;

/**
 * The frame's one toast. A new call replaces the text at once and restarts the count; hiding leaves the
 * text in place so the box fades out with what it last said.
 */
export function useToast(): { text: string; visible: boolean; show: (text: string) => void } {
  const [text, setText] = useState('');
  const [visible, setVisible] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const show = useCallback((next: string) => {
    setText(next);
    setVisible(true);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setVisible(false);
    }, toastMs);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { text, visible, show };
}
