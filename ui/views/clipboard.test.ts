import { describe, expect, it } from 'vitest';
import { copyText } from './clipboard';

describe('copyText', () => {
  it.each([
    ['a working clipboard', { writeText: async () => {} }, 'copied'],
    ['a rejecting clipboard', { writeText: () => Promise.reject(new Error('denied')) }, 'failed'],
    [
      'a clipboard that throws at once',
      {
        writeText: () => {
          throw new Error('no focus');
        },
      },
      'failed',
    ],
    ['no clipboard', undefined, 'unavailable'],
    ['a clipboard without writeText', {}, 'unavailable'],
  ])('answers for %s without rejecting', async (_case, clipboard, outcome) => {
    await expect(copyText('改后', clipboard as Parameters<typeof copyText>[1])).resolves.toBe(outcome);
  });

  it('writes exactly the given text', async () => {
    const written: string[] = [];
    await copyText('本研究以某省 18–45 岁', { writeText: async (t) => void written.push(t) });
    expect(written).toEqual(['本研究以某省 18–45 岁']);
  });
});
