import { describe, expect, it } from 'vitest';
import { assemblyFigures, roundToTens, ruleCatalog } from './introModel';
import { contrastCards, disciplineTabs } from './introContent';

describe('assembly figures', () => {
  const d = ruleCatalog.disc.xw;
  const y = ruleCatalog.type.survey;

  it('groups the catalog figures with commas and writes the factor with two decimals', () => {
    expect(assemblyFigures(d, ruleCatalog.target.cssci, y)).toEqual({
      kb: '6,840',
      experts: '1,240',
      review: '2,310',
      norm: '1,180',
      skeleton: '460',
      factor: '1.00',
      total: '10,790',
      note: '来源期刊 583 种',
    });
  });

  it('rounds a scaled half upward instead of losing it to floating-point noise', () => {
    const f = assemblyFigures(d, { f: 1.15, note: '' }, y);
    expect([f.review, f.norm, f.factor]).toEqual(['2,660', '1,360', '1.15']);
    expect(f.total).toBe((6840 + 2660 + 1360 + 460).toLocaleString('zh-CN'));
  });

  it.each([
    [2655, 2660],
    [100 * 1.15, 120],
    [2654.9, 2650],
    [1357, 1360],
    [5, 10],
    [0, 0],
  ])('rounds %d to the tens as %d', (value, tens) => {
    expect(roundToTens(value)).toBe(tens);
  });
});

describe('contrast cards', () => {
  it('gives every discipline tab exactly two cards with all four texts', () => {
    for (const tab of disciplineTabs) {
      const cards = contrastCards[tab.key];
      expect(cards, tab.key).toHaveLength(2);
      for (const card of cards) expect(Object.values(card).every((text) => text.length > 0)).toBe(true);
    }
  });
});
