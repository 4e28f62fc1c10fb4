// Saving a printed report. In the app window the host prints the page to a PDF in the
// download folder and answers with what it made; in a browser the browser's own print
// dialog takes the same layout. The caller hands in `fetch`, so tests give a fake.
import type { Result } from '../records';

export interface MadeFile {
  name: string;
  folder: string;
  path: string;
  pages: number;
  bytes: number;
}

export type SaveOutcome = Result<MadeFile>;

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export const reportPdfPath = '/_host/report/pdf';
export const openFilePath = '/_host/report/open';
export const pdfFailedMessage = '生成 PDF 失败，请重试';

/** Whether the page runs in the app window, where the host bridge answers. */
export function hostBridgeAvailable(): boolean {
  return typeof location !== 'undefined' && location.protocol === 'app:';
}

function madeFile(value: unknown): MadeFile | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const v = value as Record<string, unknown>;
  const text = (x: unknown) => typeof x === 'string' && x !== '';
  const count = (x: unknown) => typeof x === 'number' && Number.isInteger(x) && x >= 0;
  if (!text(v.name) || !text(v.folder) || !text(v.path) || !count(v.pages) || !count(v.bytes)) return undefined;
  return {
    name: v.name as string,
    folder: v.folder as string,
    path: v.path as string,
    pages: v.pages as number,
    bytes: v.bytes as number,
  };
}

/** Asks the host to print what the page shows now (its print layout) to a new PDF named `name`. */
export async function savePdfThroughHost(name: string, fetchFn: FetchLike): Promise<SaveOutcome> {
  try {
    const response = await fetchFn(reportPdfPath, {
      method: 'POST',
      body: name,
      headers: { 'Content-Type': 'text/plain;charset=utf-8' },
    });
    const body = await response.text();
    if (!response.ok) return { ok: false, message: body.trim() || pdfFailedMessage };
    const file = madeFile(JSON.parse(body));
    return file ? { ok: true, value: file } : { ok: false, message: pdfFailedMessage };
  } catch (error) {
    // A bridge that does not answer or answers nonsense is one failure to the user.
    void error;
    return { ok: false, message: pdfFailedMessage };
  }
}

/** Opens a file the host made in the system's viewer; false when it could not. */
export async function openThroughHost(path: string, fetchFn: FetchLike): Promise<boolean> {
  try {
    const response = await fetchFn(openFilePath, { method: 'POST', body: path });
    await response.body?.cancel();
    return response.ok;
  } catch (error) {
    void error;
    return false;
  }
}
