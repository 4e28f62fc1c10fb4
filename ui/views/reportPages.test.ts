import { describe, expect, it } from 'vitest';
import { paginate } from './reportPages';

describe('paginate', () => {
  it.each([
    ['fills a page before starting the next', [40, 40, 40], 100, [], [[0, 1], [2]]],
    ['gives a block taller than a page a page of its own', [30, 250, 30], 100, [], [[0], [1], [2]]],
    ['never ends a page on a heading', [50, 20, 40], 100, [false, true, false], [[0], [1, 2]]],
    ['makes no page for no blocks', [], 100, [], []],
  ])('%s', (_name, heights, pageHeight, keep, pages) => {
    expect(paginate(heights as number[], pageHeight as number, keep as boolean[])).toEqual(pages);
  });
});
