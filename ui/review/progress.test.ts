import { describe, expect, it } from 'vitest';
import { remainingFromService } from './progress';

describe('remaining time from the service estimate', () => {
  it.each([
    [59_000, 0, '59 秒'],
    [60_000, 0, '1 分钟'],
    [60_000, 50, '30 秒'],
    [600_000, 37.5, '7 分钟'],
    [2_000, 99.9, '1 秒'],
    [60_000, 120, '1 秒'],
  ])('reads %i ms at %f%% as %s', (eta, pct, text) => {
    expect(remainingFromService(eta, pct)).toBe(text);
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])('shows no remaining time for an estimate of %f', (eta) => {
    expect(remainingFromService(eta, 10)).toBe('');
  });
});
