import { describe, expect, it } from 'vitest';
import { openThroughHost, savePdfThroughHost } from './reportExport';

const made = { name: 'r (1).pdf', folder: '/home/u/下载', path: '/home/u/下载/r (1).pdf', pages: 3, bytes: 52000 };

describe('saving through the host', () => {
  it('sends the file name and reads back what the host made', async () => {
    const calls: [string, RequestInit | undefined][] = [];
    const outcome = await savePdfThroughHost('r.pdf', async (input, init) => {
      calls.push([input, init]);
      return new Response(JSON.stringify(made), { status: 200 });
    });
    expect(outcome).toEqual({ ok: true, value: made });
    expect(calls[0][0]).toBe('/_host/report/pdf');
    expect(calls[0][1]?.method).toBe('POST');
    expect(calls[0][1]?.body).toBe('r.pdf');
  });

  it.each([
    ['a refusal, with the host message', () => new Response('下载文件夹不可写', { status: 500 }), '下载文件夹不可写'],
    [
      'an answer missing the page count',
      () => new Response(JSON.stringify({ ...made, pages: 'x' })),
      '生成 PDF 失败，请重试',
    ],
    ['an answer that is not JSON', () => new Response('<html>'), '生成 PDF 失败，请重试'],
    ['a bridge that is not there', () => Promise.reject(new TypeError('fetch failed')), '生成 PDF 失败，请重试'],
  ])('reports %s as a failure, never as a made file', async (_name, answer, message) => {
    expect(await savePdfThroughHost('r.pdf', async () => answer())).toEqual({ ok: false, message });
  });

  it('says whether the viewer could be opened', async () => {
    expect(await openThroughHost('/x.pdf', async () => new Response(null, { status: 204 }))).toBe(true);
    expect(await openThroughHost('/x.pdf', async () => new Response('', { status: 403 }))).toBe(false);
  });
});
