import { describe, expect, it } from 'vitest';
import {
  builtinInstalled,
  compareVersions,
  downloadPercent,
  downloadUrl,
  formatAssetSize,
  hasNewerClient,
  healthUrl,
  manifestUrl,
  needsUpdate,
  readClientRelease,
  readInstalledRecord,
  readManifest,
  readServerRecord,
  releaseDownloadAddress,
  requestHeaders,
  serverRecordText,
  type AssetManifestItem,
} from './versions';

const item = (fields: Partial<AssetManifestItem> = {}): AssetManifestItem => ({
  id: 'kb-xw',
  kind: 'kb',
  name: '新闻学知识库',
  version: '3.3.0',
  size: 1024,
  sha256: 'ab'.repeat(32),
  notes: '',
  releasedAt: '2024-10-01',
  ...fields,
});

describe('compareVersions', () => {
  it.each([
    ['2.4', '2.4.0', 0],
    ['2.4.0', '2.4', 0],
    ['2.10.0', '2.9.9', 1],
    ['1.8.2', '1.8.10', -1],
    ['', '0', 0],
    ['1.x', '1.0', -1],
    ['1.0', '1.x', -1],
    [' 2 . 1 ', '2.1', 0],
    ['2..1', '2.0.1', 0],
    ['12345678901234567890.1', '12345678901234567890.0', 1],
    ['007', '7', 0],
  ])('orders %j against %j as %i, not as text', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });

  it('does not treat a newer recorded version as an update (switching back from beta)', () => {
    expect(needsUpdate(item({ version: '3.2.4' }), { 'kb-xw': '3.3.0' })).toBe(false);
    expect(needsUpdate(item({ version: '3.3.0' }), { 'kb-xw': '3.2.4' })).toBe(true);
  });

  it.each(['constructor', 'toString', '__proto__'])(
    'treats an asset id %j without a recorded version as not installed, not as an inherited member',
    (id) => {
      expect(needsUpdate(item({ id }), readInstalledRecord(null))).toBe(true);
    },
  );
});

describe('formatAssetSize', () => {
  it.each([
    [0, '1 KB'],
    [512, '1 KB'],
    [1536, '2 KB'],
    [1_048_576, '1024 KB'],
    [1_048_577, '1.0 MB'],
    [1_572_864, '1.5 MB'],
    [2_516_582, '2.4 MB'],
  ])('writes %i bytes as %j', (bytes, text) => {
    expect(formatAssetSize(bytes)).toBe(text);
  });
});

describe('downloadPercent', () => {
  it.each([
    [1, 200, 1],
    [23, 40, 58],
    [29, 200, 15],
    [199, 200, 99],
    [200, 200, 99],
    [5000, 1000, 99],
  ])('reports %i of %i bytes as %i, halves rounding up and never 100 before the end', (received, expected, percent) => {
    expect(downloadPercent(received, expected)).toBe(percent);
  });
});

describe('record reads fall back to the defaults without a word', () => {
  it.each([
    ['missing', null],
    ['empty', ''],
    ['not JSON', '{"baseUrl":'],
    ['a JSON array', '["http://elsewhere"]'],
    ['a JSON string', '"http://elsewhere"'],
    ['JSON null', 'null'],
  ])('reads %s settings as the defaults', (_case, text) => {
    expect(readServerRecord(text)).toEqual({ baseUrl: 'http://127.0.0.1:8787', token: '', channel: 'stable' });
  });

  it('keeps the default address when only the channel is stored', () => {
    expect(readServerRecord('{"channel":"beta"}')).toEqual({
      baseUrl: 'http://127.0.0.1:8787',
      token: '',
      channel: 'beta',
    });
  });

  it('still reads a clear-text token written by an older version', () => {
    expect(readServerRecord('{"baseUrl":"http://a","channel":"beta","token":"t0k"}').token).toBe('t0k');
  });

  it('replaces a known field of the wrong type by its default so requests can still be built', () => {
    expect(readServerRecord('{"baseUrl":5,"channel":null}')).toMatchObject({
      baseUrl: 'http://127.0.0.1:8787',
      channel: 'stable',
    });
  });

  it('never writes the token into the settings record', () => {
    const text = serverRecordText({ baseUrl: 'http://a', channel: 'beta', token: 'secret-token' });
    expect(JSON.parse(text)).toEqual({ baseUrl: 'http://a', channel: 'beta' });
  });

  it.each([
    ['missing', null, builtinInstalled],
    ['empty', '', builtinInstalled],
    ['not JSON', '{kb-xw', builtinInstalled],
    ['not an object', '[1,2]', builtinInstalled],
    ['partial', '{"kb-xw":"3.3.0"}', { ...builtinInstalled, 'kb-xw': '3.3.0' }],
    ['with an extra id', '{"kb-new":"0.1.0"}', { ...builtinInstalled, 'kb-new': '0.1.0' }],
    ['with a damaged version', '{"kb-xw":3,"x":{}}', builtinInstalled],
  ])('reads a %s installed map over the built-in entries', (_case, text, expected) => {
    expect(readInstalledRecord(text)).toEqual(expected);
  });
});

describe('requests', () => {
  const cfg = { baseUrl: 'http://host:8787', token: '', channel: 'stable' };

  it.each([
    ['http://host:8787', 'http://host:8787/v1/health'],
    ['http://host:8787/', 'http://host:8787/v1/health'],
    ['http://host:8787//', 'http://host:8787//v1/health'],
    [' http://host:8787 ', ' http://host:8787 /v1/health'],
  ])('removes exactly one trailing slash from %j', (baseUrl, url) => {
    expect(healthUrl({ ...cfg, baseUrl })).toBe(url);
  });

  it('percent-encodes the channel, id and version as URI components', () => {
    expect(manifestUrl({ ...cfg, channel: 'beta & 测试' })).toBe(
      'http://host:8787/v1/assets/manifest?channel=beta%20%26%20%E6%B5%8B%E8%AF%95',
    );
    expect(downloadUrl(cfg, { id: "a/b?c#d!~*'()", version: '1.0 rc' })).toBe(
      "http://host:8787/v1/assets/a%2Fb%3Fc%23d!~*'()/1.0%20rc",
    );
  });

  it.each([
    ['', { Accept: 'application/json' }],
    ['t0k', { Accept: 'application/json', Authorization: 'Bearer t0k' }],
    [' spaced ', { Accept: 'application/json', Authorization: 'Bearer  spaced ' }],
  ])('sends Authorization only with a token (%j), unchanged', (token, headers) => {
    expect(requestHeaders({ ...cfg, token })).toEqual(headers);
  });
});

describe('service answers', () => {
  it('skips manifest entries lacking id, version or digest and keeps the order of the rest', () => {
    const answer = readManifest({
      at: '2024-10-16T09:30:00Z',
      items: [
        item({ id: 'a' }),
        { ...item({ id: 'b' }), version: undefined },
        { ...item({ id: 'c' }), sha256: '' },
        { ...item(), id: undefined },
        'not an item',
        item({ id: 'd' }),
      ],
    });
    expect(answer.ok && answer.value.items.map((i) => i.id)).toEqual(['a', 'd']);
  });

  it('gives fields of the wrong type an empty value instead of something the page cannot render', () => {
    const answer = readManifest({ items: [{ ...item(), name: { x: 1 }, notes: 5, size: 'big' }] });
    expect(answer.ok && answer.value.items[0]).toMatchObject({ name: 'kb-xw', notes: '', size: 0 });
  });

  it.each([{}, { items: 'x' }, null, []])('fails a manifest answer without an items list: %j', (body) => {
    expect(readManifest(body).ok).toBe(false);
  });

  it.each([
    [{ latest: '0.7.1', url: 'https://x' }, true],
    [{ latest: '0.8.0' }, true],
    [{ latest: '0.7.0' }, false],
    [{ latest: '0.7' }, false],
    [{ url: 'https://x' }, false],
    [{ latest: 7 }, false],
    [null, false],
  ])('announces a newer client for %j: %s', (body, shown) => {
    expect(hasNewerClient(readClientRelease(body))).toBe(shown);
  });

  it.each([
    ['https://dl.example.org/inkwren-0.7.1.exe', 'https://dl.example.org/inkwren-0.7.1.exe'],
    ['http://127.0.0.1:8787/client', 'http://127.0.0.1:8787/client'],
    ['javascript:alert(1)', undefined],
    ['JavaScript:alert(1)', undefined],
    ['data:text/html,x', undefined],
    ['file:///etc/passwd', undefined],
    ['/relative/path', undefined],
    ['', undefined],
  ])('opens only web addresses from a release: %j', (url, opened) => {
    expect(releaseDownloadAddress(url)).toBe(opened);
  });
});
