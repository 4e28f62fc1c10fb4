// Draws the share card on an off-screen canvas and offers it as a PNG download.
// The browser facilities come in through a seam so tests can hand in fakes.
import type { Paper, PaperVersion, Result } from '../records';
import { cardHeight, cardWidth, paintShareCard, shareCardFileName, type CardContext } from './shareCardModel';
import { clickDownload } from '../submission/saveDownload';

/** The canvas as the card needs it. */
export interface CardCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): CardContext | null;
  toBlob(done: (blob: Blob | null) => void, type: string): void;
}

export interface ShareCardEnv {
  createCanvas(): CardCanvas;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** Starts the download of an address under a file name. */
  startDownload(url: string, fileName: string): void;
  setTimeout(run: () => void, ms: number): void;
}

export type ShareCardResult = Result<undefined>;

/** How long the object URL outlives the click, so the engine has time to start reading it. */
export const releaseDelayMs = 2000;

export const browserEnv: ShareCardEnv = {
  createCanvas: () => document.createElement('canvas') as unknown as CardCanvas,
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  startDownload: clickDownload,
  setTimeout: (run, ms) => {
    window.setTimeout(run, ms);
  },
};

function contextOf(canvas: CardCanvas): CardContext | null {
  try {
    return canvas.getContext('2d');
  } catch {
    // Some engines throw instead of answering null when no 2D surface can be had;
    // both mean the same to the caller.
    return null;
  }
}

/**
 * Draws the card and starts its download. Returns once the drawing is complete;
 * the PNG encoding and the download follow asynchronously, and a failed encoding
 * is silent because the caller has already reported success by then.
 */
export function drawShareCard(paper: Paper, version: PaperVersion, env: ShareCardEnv = browserEnv): ShareCardResult {
  const canvas = env.createCanvas();
  canvas.width = cardWidth;
  canvas.height = cardHeight;
  const ctx = contextOf(canvas);
  if (!ctx) return { ok: false, message: '生成失败，请重试' };
  paintShareCard(ctx, paper, version);
  canvas.toBlob((blob) => {
    if (!blob) return;
    const url = env.createObjectURL(blob);
    env.startDownload(url, shareCardFileName(paper.title));
    env.setTimeout(() => env.revokeObjectURL(url), releaseDelayMs);
  }, 'image/png');
  return { ok: true, value: undefined };
}
