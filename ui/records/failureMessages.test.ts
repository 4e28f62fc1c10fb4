import { describe, expect, it } from 'vitest';
import { addressOf, connectionMessage, isNetworkFailure } from './failureMessages';

describe('an unreachable server is named by its address, whatever the engine says', () => {
  it.each<[string, unknown, boolean]>([
    ['Chromium', new TypeError('Failed to fetch'), true],
    ['WebKit', new TypeError('Load failed'), true],
    ['Gecko', new TypeError('NetworkError when attempting to fetch resource.'), true],
    ['Node', new TypeError('fetch failed'), true],
    ['a refused header value', new TypeError("Failed to execute 'fetch' on 'Window': Invalid value"), false],
    ['a service message', new Error('文档过长'), false],
    ['no error at all', undefined, false],
  ])('%s', (_, error, network) => {
    expect(isNetworkFailure(error)).toBe(network);
  });

  it('writes the address as host and port, then what to check', () => {
    expect(connectionMessage(addressOf('http://127.0.0.1:8787/'), '请检查网络')).toBe(
      '无法连接 127.0.0.1:8787：请检查网络',
    );
    expect(addressOf('not an address')).toBe('not an address');
  });
});
