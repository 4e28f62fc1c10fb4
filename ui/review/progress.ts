// The remaining time of a remote review, from what the service said: its estimate of
// the whole review (`etaMs`) and how far it has got (`progress`). Nothing is invented:
// without an estimate there is no remaining time to show.

/** "约 40 秒", "约 3 分钟"; empty when the service gave no usable estimate. */
export function remainingFromService(etaMs: number, pct: number): string {
  if (!Number.isFinite(etaMs) || etaMs <= 0 || !Number.isFinite(pct)) return '';
  const left = (etaMs * (100 - Math.max(0, Math.min(100, pct)))) / 100;
  if (left < 60_000) return `${Math.max(1, Math.ceil(left / 1000))} 秒`;
  return `${Math.ceil(left / 60_000)} 分钟`;
}
