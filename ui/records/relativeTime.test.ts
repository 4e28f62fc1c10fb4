import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { exportTimeText, formatRelativeTime, timeText } from './relativeTime';

// Local times, so the cases read the same in any time zone the tests run in.
const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();

describe('formatRelativeTime', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(at(2026, 12, 16, 15, 30));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['a review 20 s old', at(2026, 12, 16, 15, 29, 40), '刚刚'],
    ['a time a little ahead of the clock', at(2026, 12, 16, 15, 31), '刚刚'],
    ['exactly one minute', at(2026, 12, 16, 15, 29), '1 分钟前'],
    ['59 minutes', at(2026, 12, 16, 14, 31), '59 分钟前'],
    ['earlier today', at(2026, 12, 16, 9, 5), '今天 09:05'],
    ['just after midnight today', at(2026, 12, 16, 0, 0), '今天 00:00'],
    ['yesterday', at(2026, 12, 15, 9, 12), '昨天 09:12'],
    ['the day before yesterday', at(2026, 12, 14, 23, 59), '12月14日'],
    ['earlier this year', at(2026, 3, 3, 8, 0), '3月3日'],
    ['last year', at(2025, 12, 3, 8, 0), '2025年12月3日'],
  ])('%s reads as the clock sees it', (_case, time, text) => {
    expect(formatRelativeTime(time, Date.now())).toBe(text);
  });

  it('does not stay "刚刚" as the clock moves on', () => {
    const done = Date.now();
    expect(formatRelativeTime(done, Date.now())).toBe('刚刚');
    vi.advanceTimersByTime(5 * 60_000);
    expect(formatRelativeTime(done, Date.now())).toBe('5 分钟前');
    vi.advanceTimersByTime(2 * 3600_000);
    expect(formatRelativeTime(done, Date.now())).toBe('今天 15:30');
    vi.advanceTimersByTime(24 * 3600_000);
    expect(formatRelativeTime(done, Date.now())).toBe('昨天 15:30');
  });

  it('keeps the text of a record that has no stored time (the sample papers)', () => {
    expect(timeText('10-17 09:31', undefined, Date.now())).toBe('10-17 09:31');
    expect(timeText('10-17 09:31', at(2026, 12, 16, 15, 0), Date.now())).toBe('30 分钟前');
  });
});

describe('times in exports', () => {
  const stamp = at(2026, 12, 17, 9, 5);

  it('writes the stored time as a date and time, never relative to the moment of export', () => {
    expect(exportTimeText('刚刚', stamp)).toBe('2026年12月17日 09:05');
    expect(exportTimeText('1 分钟前', stamp)).toBe('2026年12月17日 09:05');
  });

  it('keeps the text of a record made before times were stored', () => {
    expect(exportTimeText('10-16 10:12', undefined)).toBe('10-16 10:12');
  });
});
