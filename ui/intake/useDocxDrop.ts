// Drops of a .docx onto a zone of a page. In a browser the drop arrives as a standard
// drop event; in the app window the host takes the drop and hands it over as an event
// carrying the drop position, and only a drop on the zone counts.

import { useEffect, useRef, type RefObject } from 'react';
import type { DocSource } from './analyzeDocx';
import { HOST_DROP_EVENT, landsOn, readHostDrop, sourceFromHostDrop } from './fileSources';

export function useHostDrop(zone: RefObject<HTMLElement | null>, onSource: (source: DocSource) => void) {
  const handler = useRef(onSource);
  useEffect(() => {
    handler.current = onSource;
  });
  useEffect(() => {
    const listener = (event: Event) => {
      const drop = readHostDrop((event as CustomEvent).detail);
      const box = zone.current?.getBoundingClientRect();
      if (!drop || !box || drop.files.length === 0 || !landsOn(box, drop.x, drop.y)) return;
      handler.current(sourceFromHostDrop(drop.files[0], (input, init) => fetch(input, init)));
    };
    window.addEventListener(HOST_DROP_EVENT, listener);
    return () => window.removeEventListener(HOST_DROP_EVENT, listener);
  }, [zone]);
}

/** A file dropped beside the zone would make the engine open it in place of the interface. */
export function useNoStrayFileDrops(zone: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const stop = (event: globalThis.DragEvent) => {
      if (!event.dataTransfer?.types.includes('Files')) return;
      if (event.target instanceof Node && zone.current?.contains(event.target)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'none';
    };
    window.addEventListener('dragover', stop);
    window.addEventListener('drop', stop);
    return () => {
      window.removeEventListener('dragover', stop);
      window.removeEventListener('drop', stop);
    };
  }, [zone]);
}
