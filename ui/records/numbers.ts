// Numbers as people write them. Scores and progress come from the service as floats, so sums and
// differences carry binary noise (3.2999999999999998); everything shown goes through here.

/**
 * At most `digits` decimals, trailing zeros dropped, halves rounded away from zero; "—" for a value that
 * is not a finite number, so a damaged record never shows "NaN".
 */
export function formatNumber(value: number, digits = 1): string {
  if (!Number.isFinite(value)) return '—';
  const factor = 10 ** digits;
  // Rounding the magnitude keeps -2.5 and 2.5 symmetric; adding 0 turns -0 into 0.
  const rounded = (Math.sign(value) * Math.round(Math.abs(value) * factor)) / factor + 0;
  return String(rounded);
}

/** "+3.3" above zero, "-2" below, "0" at zero (after rounding, so +0.04 reads "0"). */
export function formatSigned(value: number, digits = 1): string {
  const text = formatNumber(value, digits);
  return Number(text) > 0 ? `+${text}` : text;
}

/** Whole numbers with thousands grouping: 32480 as "32,480". */
export function formatGrouped(value: number): string {
  if (!Number.isFinite(value)) return '—';
  return Math.round(value).toLocaleString('en-US');
}

/** A per cent figure with its sign: 37.5 as "37.5%". */
export function formatPercent(value: number): string {
  return `${formatNumber(value)}%`;
}
