import { describe, expect, it } from 'vitest';
import {
  HOST_MESSAGE_EVENT,
  hostInboxPath,
  listenToHost,
  readHostMessage,
  reviewServiceNotice,
  type HostMessage,
} from './hostMessages';

const file = { name: '论文.docx', size: 12, url: '/_host/drop/a' };

describe('host messages', () => {
  it.each([
    [
      { kind: 'open', file },
      { kind: 'open', file },
    ],
    [{ kind: 'open', file: { name: 'a.docx', size: '12', url: '/x' } }, null],
    [{ kind: 'open' }, null],
    [
      { kind: 'open-failed', name: 'gone.docx' },
      { kind: 'open-failed', name: 'gone.docx' },
    ],
    [
      { kind: 'review-service', state: 'unavailable', reason: '端口 8788 已被另一个程序占用' },
      { kind: 'review-service-unavailable', reason: '端口 8788 已被另一个程序占用', stopped: false },
    ],
    [
      { kind: 'review-service', state: 'unavailable', reason: '进程被外部停止', stopped: true },
      { kind: 'review-service-unavailable', reason: '进程被外部停止', stopped: true },
    ],
    [{ kind: 'review-service', state: 'available' }, { kind: 'review-service-available' }],
    [{ kind: 'review-service', state: 'ready' }, null],
    [
      { kind: 'external-failed', uri: 'https://example.org/a' },
      { kind: 'external-failed', uri: 'https://example.org/a' },
    ],
    [{ kind: 'external-failed' }, null],
    [{ kind: 'quit' }, null],
    ['open', null],
    [null, null],
  ])('reads %j as %j, ignoring what it does not know', (value, message) => {
    expect(readHostMessage(value)).toEqual(message);
  });

  function fakeInbox(answer: () => Promise<Response>) {
    const asked: string[] = [];
    const fetchInbox = ((input: RequestInfo | URL) => {
      asked.push(String(input));
      return answer();
    }) as typeof fetch;
    return { asked, fetchInbox };
  }

  it('delivers messages held before the page listened, then those that come as events, until stopped', async () => {
    const target = new EventTarget();
    const seen: HostMessage[] = [];
    const { asked, fetchInbox } = fakeInbox(async () => Response.json([{ kind: 'open', file }, { kind: 'nonsense' }]));
    const stop = listenToHost(target, fetchInbox, (m) => seen.push(m));
    // An event can come while the inbox is still being read: it is not lost.
    target.dispatchEvent(new CustomEvent(HOST_MESSAGE_EVENT, { detail: { kind: 'open-failed', name: 'x.docx' } }));
    await new Promise((r) => setTimeout(r, 0));
    expect(asked).toEqual([hostInboxPath]);
    expect(seen).toEqual([
      { kind: 'open-failed', name: 'x.docx' },
      { kind: 'open', file },
    ]);
    stop();
    target.dispatchEvent(new CustomEvent(HOST_MESSAGE_EVENT, { detail: { kind: 'open', file } }));
    expect(seen).toHaveLength(2);
  });

  it.each([
    ['the entry document (outside the host)', async () => new Response('<!doctype html>', { status: 200 })],
    ['a refusal', async () => new Response('no', { status: 404 })],
    ['a network error', () => Promise.reject(new TypeError('failed'))],
  ])('is quiet when the inbox answers with %s', async (_, answer) => {
    const seen: HostMessage[] = [];
    listenToHost(new EventTarget(), fakeInbox(answer).fetchInbox, (m) => seen.push(m));
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual([]);
  });
});

describe('the review service notice', () => {
  it.each([
    ['进程被外部停止', true, '本机评审服务已停止（进程被外部停止），评审将只有模拟结果'],
    [
      '评审资产无法加载：rules/x.json',
      false,
      '本机评审服务未能启动（评审资产无法加载：rules/x.json），评审将只有模拟结果',
    ],
  ])('says a service that ran has stopped, never that it failed to start (%s)', (reason, stopped, text) => {
    expect(reviewServiceNotice(reason, stopped)).toBe(text);
  });
});
