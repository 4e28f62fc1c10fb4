import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sampleLibrary } from '../records';
import { drawShareCard, type CardCanvas, type ShareCardEnv } from './shareCard';
import type { CardContext } from './shareCardModel';

const paper = sampleLibrary[0];
const version = paper.versions[paper.versions.length - 1];

/** A context that accepts every call; the layout itself is checked elsewhere. */
const inertContext = new Proxy(
  {},
  {
    get: (_target, key) =>
      key === 'measureText'
        ? () => ({ width: 10 })
        : key === 'createLinearGradient'
          ? () => ({ addColorStop() {} })
          : () => undefined,
    set: () => true,
  },
) as CardContext;

function fakeEnv(getContext: () => CardContext | null) {
  let encode: ((blob: Blob | null) => void) | undefined;
  const canvas: CardCanvas & { type?: string } = {
    width: 300,
    height: 150,
    getContext,
    toBlob(done, type) {
      encode = done;
      canvas.type = type;
    },
  };
  const events: string[] = [];
  const env: ShareCardEnv = {
    createCanvas: () => canvas,
    createObjectURL: () => 'blob:card',
    revokeObjectURL: (url) => events.push(`revoke ${url}`),
    startDownload: (url, name) => events.push(`download ${url} ${name}`),
    setTimeout: (run, ms) => setTimeout(run, ms),
  };
  return { env, canvas, events, finishEncoding: (blob: Blob | null) => encode?.(blob) };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('drawShareCard', () => {
  it.each([
    ['answers no context', () => null],
    [
      'throws',
      () => {
        throw new Error('no canvas');
      },
    ],
  ])('reports failure and offers nothing when the surface %s', (_case, getContext) => {
    const fake = fakeEnv(getContext);
    expect(drawShareCard(paper, version, fake.env)).toEqual({ ok: false, message: '生成失败，请重试' });
    fake.finishEncoding(new Blob(['png']));
    expect(fake.events).toEqual([]);
  });

  it('draws at 1080 × 1440 device pixels and encodes PNG', () => {
    const fake = fakeEnv(() => inertContext);
    expect(drawShareCard(paper, version, fake.env)).toEqual({ ok: true, value: undefined });
    expect([fake.canvas.width, fake.canvas.height, fake.canvas.type]).toEqual([1080, 1440, 'image/png']);
  });

  it('offers the download only after encoding and releases the address 2000 ms later, not before', () => {
    const fake = fakeEnv(() => inertContext);
    drawShareCard(paper, version, fake.env);
    expect(fake.events).toEqual([]);
    fake.finishEncoding(new Blob(['png']));
    expect(fake.events).toEqual(['download blob:card inkwren_结论卡_短视频平台算法推荐对新闻消费行为的影响研究.png']);
    vi.advanceTimersByTime(1999);
    expect(fake.events).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(fake.events[1]).toBe('revoke blob:card');
  });

  it('stays silent when the encoding yields no image', () => {
    const fake = fakeEnv(() => inertContext);
    drawShareCard(paper, version, fake.env);
    fake.finishEncoding(null);
    vi.runAllTimers();
    expect(fake.events).toEqual([]);
  });
});
