// Splits a report's blocks into A4 pages. The page numbers ("第 n / N 页") are printed by
// the layout itself, so both the app's printing and a browser's give the same pages.

/**
 * Packs blocks, in order, onto pages of the given height. A block that begins a
 * group (a heading) is kept with the block after it, so no heading ends a page. A block
 * taller than a page gets a page of its own.
 */
export function paginate(
  heights: readonly number[],
  pageHeight: number,
  keepWithNext: readonly boolean[] = [],
): number[][] {
  const pages: number[][] = [];
  let page: number[] = [];
  let used = 0;
  for (let i = 0; i < heights.length; i++) {
    const need = keepWithNext[i] && i + 1 < heights.length ? heights[i] + heights[i + 1] : heights[i];
    if (page.length > 0 && used + need > pageHeight) {
      pages.push(page);
      page = [];
      used = 0;
    }
    page.push(i);
    used += heights[i];
  }
  if (page.length > 0) pages.push(page);
  return pages;
}
