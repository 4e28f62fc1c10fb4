import { describe, expect, it } from 'vitest';
import { landsOn, readHostDrop, sourceFromHostDrop } from './fileSources';

describe('host drops', () => {
  it.each([
    [null, null],
    [{ x: 1, y: 2 }, null],
    [{ x: '1', y: 2, files: [] }, null],
    [
      { x: 1, y: 2, files: [] },
      { x: 1, y: 2, files: [] },
    ],
    [
      { x: 1, y: 2, files: [{ name: 'a.docx', size: 3, url: '/_host/drop/a' }, { name: 'b.docx' }, null] },
      { x: 1, y: 2, files: [{ name: 'a.docx', size: 3, url: '/_host/drop/a' }] },
    ],
  ])('reads the event detail %j as %j, dropping malformed file entries', (detail, drop) => {
    expect(readHostDrop(detail)).toEqual(drop);
  });

  it.each([
    [10, 10, true],
    [110, 60, true],
    [9.5, 30, false],
    [50, 60.5, false],
  ])('a drop at (%f, %f) lands on the zone: %s', (x, y, inside) => {
    expect(landsOn({ left: 10, top: 10, right: 110, bottom: 60 }, x, y)).toBe(inside);
  });

  it('reads the file once from its address and reports an address that fails', async () => {
    const asked: string[] = [];
    const fakeFetch = (async (url: string) => {
      asked.push(url);
      return url.endsWith('/ok') ? new Response(new Uint8Array([80, 75])) : new Response('gone', { status: 410 });
    }) as typeof fetch;
    const ok = sourceFromHostDrop({ name: 'a.docx', size: 2, url: '/_host/drop/ok' }, fakeFetch);
    expect(new Uint8Array(await ok.read())).toEqual(new Uint8Array([80, 75]));
    const gone = sourceFromHostDrop({ name: 'b.docx', size: 2, url: '/_host/drop/gone' }, fakeFetch);
    await expect(gone.read()).rejects.toThrow('读取拖入的文件失败（HTTP 410）');
    expect(asked).toEqual(['/_host/drop/ok', '/_host/drop/gone']);
  });
});
