import { describe, expect, it } from 'vitest';
import { formatGrouped, formatNumber, formatPercent, formatSigned } from './numbers';

describe('numbers shown to people carry no float noise', () => {
  it.each([
    [72, '72'],
    [83.5, '83.5'],
    [3.2999999999999998, '3.3'],
    [0.1 + 0.2, '0.3'],
    [14.25, '14.3'],
    [-2.5, '-2.5'],
    [-0.04, '0'],
    [Number.NaN, '—'],
    [Number.POSITIVE_INFINITY, '—'],
  ])('formats %s as %s', (value, text) => {
    expect(formatNumber(value)).toBe(text);
  });

  it.each([
    [4, '+4'],
    [75.8 - 72.5, '+3.3'],
    [0, '0'],
    [0.04, '0'],
    [-3, '-3'],
  ])('signs the difference %s as %s', (value, text) => {
    expect(formatSigned(value)).toBe(text);
  });

  it('groups thousands and writes per cents without noise', () => {
    expect(formatGrouped(32480)).toBe('32,480');
    expect(formatGrouped(Number.NaN)).toBe('—');
    expect(formatPercent(37.5)).toBe('37.5%');
    expect(formatPercent(33.33333333)).toBe('33.3%');
  });
});
