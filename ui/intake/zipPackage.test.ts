import { describe, expect, it } from 'vitest';
import { crc32 as zlibCrc32 } from 'node:zlib';
import { crc32 } from './zipPackage';

/** Bytes from a fixed sequence: the same on every run. */
function bytes(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; i += 1) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

describe('the CRC of an entry, eight bytes at a time', () => {
  it.each([0, 1, 7, 8, 9, 15, 16, 17, 1000, 65_537])('agrees with zlib on %i bytes, whole and in pieces', (length) => {
    const data = bytes(length, length + 1);
    const expected = zlibCrc32(data);
    expect(crc32(data)).toBe(expected);
    let crc = 0;
    for (let at = 0; at < length; at += 13) crc = crc32(data.subarray(at, at + 13), crc);
    expect(crc).toBe(expected);
  });
});
