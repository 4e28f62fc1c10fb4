import { describe, expect, it } from 'vitest';
import { authorization, fixedConnection, hostServicePath, readHostConnection } from './connection';

const json = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json; charset=utf-8' } });

describe('the review service named by the host', () => {
  it.each([
    {
      name: 'the host names its service and credential',
      answer: () => json(200, { url: 'http://127.0.0.1:41234', token: 'ab12' }),
      expected: { ok: true, value: { url: 'http://127.0.0.1:41234', token: 'ab12' } },
    },
    {
      name: 'the host has no service yet: unreachable, never the fixed port another user may hold',
      answer: () => json(503, { message: '评审服务尚未就绪' }),
      expected: { ok: false, message: '评审服务尚未就绪', unreachable: true },
    },
    {
      name: 'a page served without a host: the fixed address, no credential',
      answer: () => new Response('<!doctype html>', { status: 200, headers: { 'Content-Type': 'text/html' } }),
      expected: { ok: true, value: fixedConnection },
    },
    {
      name: 'no bridge at all',
      answer: () => {
        throw new TypeError('Failed to fetch');
      },
      expected: { ok: true, value: fixedConnection },
    },
    {
      name: 'an address off this machine is never used',
      answer: () => json(200, { url: 'http://evil.example:8788', token: 'ab12' }),
      expected: { ok: false, message: '评审服务地址无效' },
    },
    {
      name: 'an answer without a credential is never used',
      answer: () => json(200, { url: 'http://127.0.0.1:8788', token: '' }),
      expected: { ok: false, message: '评审服务地址无效' },
    },
  ])('$name', async ({ answer, expected }) => {
    const asked: string[] = [];
    const result = await readHostConnection((input) => {
      asked.push(input);
      return Promise.resolve().then(answer);
    });
    expect(result).toEqual(expected);
    expect(asked).toEqual([hostServicePath]);
  });

  it('sends the credential as a bearer only when there is one', () => {
    expect(authorization({ url: 'http://127.0.0.1:1', token: 'ab12' })).toEqual({ Authorization: 'Bearer ab12' });
    expect(authorization(fixedConnection)).toEqual({});
  });
});
