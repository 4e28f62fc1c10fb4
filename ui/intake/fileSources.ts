/**
 * Where a file to analyse comes from: the chooser or a standard drop (a File), or the host's own drop
 * event, whose files are read once from a one-time address.
 */
import type { DocSource } from './analyzeDocx';

export const HOST_DROP_EVENT = 'inkwren:hostdrop';

export function sourceFromFile(file: File): DocSource {
  return { name: file.name, size: file.size, read: () => file.arrayBuffer() };
}

export interface HostDroppedFile {
  name: string;
  size: number;
  url: string;
}

export interface HostDrop {
  x: number;
  y: number;
  files: HostDroppedFile[];
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The drop described by the host's event, or null when its detail is not one. */
export function readHostDrop(detail: unknown): HostDrop | null {
  if (typeof detail !== 'object' || detail === null) return null;
  const { x, y, files } = detail as Record<string, unknown>;
  if (!isNumber(x) || !isNumber(y) || !Array.isArray(files)) return null;
  const valid = files.filter(
    (f): f is HostDroppedFile =>
      typeof f === 'object' &&
      f !== null &&
      typeof f.name === 'string' &&
      isNumber(f.size) &&
      typeof f.url === 'string',
  );
  return { x, y, files: valid };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function landsOn(box: Box, x: number, y: number): boolean {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

export function sourceFromHostDrop(file: HostDroppedFile, fetchBytes: typeof fetch): DocSource {
  return {
    name: file.name,
    size: file.size,
    async read() {
      const response = await fetchBytes(file.url);
      if (!response.ok) throw new Error(`读取拖入的文件失败（HTTP ${response.status}）`);
      return response.arrayBuffer();
    },
  };
}
