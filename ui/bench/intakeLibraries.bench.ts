/**
 * The intake's own unpacking and reading against two maintained libraries, side by side on the main parts of
 * generated theses (150k and 600k characters), in Node's engine:
 * - inflating: `inflateEntry` (the engine's own deflate-raw decompression stream, fed 4 KiB slices, with the
 *   size limit and the CRC check) against fflate's streaming `Inflate` fed the same slices with the same
 *   limit and our CRC, and fflate's one-shot `inflateSync` (no limit until it is done: no refusal of a bomb
 *   before it has been inflated whole, shown for scale only);
 * - reading: `MainPartReader` (paragraphs and their text, with and without the formatting digest) on the
 *   UTF-8 bytes in 64 KiB pieces, against saxes parsing the same pieces as text with a handler that only
 *   counts paragraphs and keeps the text of `w:t` (less than the intake does: saxes's figure is a floor).
 * Wall time, median of many runs after warming. Prints the figures and the load average; asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/intakeLibraries.bench.ts
 */
import { it } from 'vitest';
import { loadavg } from 'node:os';
import { Inflate, inflateSync } from 'fflate';
import { SaxesParser } from 'saxes';
import { crc32, inflateEntry, readDirectory, UnpackError, type ZipEntry } from '../intake/zipPackage';
import { MainPartReader } from '../intake/mainPartReader';
import { thesisPackage } from './generatedThesis';

const RUNS = 25;
const SLICE = 4096;
const PIECE = 64 * 1024;
const LIMIT = 256 * 1024 * 1024;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function timed(run: () => unknown): Promise<number> {
  for (let i = 0; i < 3; i += 1) await run();
  const times: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const started = performance.now();
    await run();
    times.push(performance.now() - started);
  }
  return median(times);
}

/** The entry's compressed bytes, found through its local header. */
function compressed(bytes: Uint8Array, entry: ZipEntry): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at =
    entry.localOffset +
    30 +
    view.getUint16(entry.localOffset + 26, true) +
    view.getUint16(entry.localOffset + 28, true);
  return bytes.subarray(at, at + entry.compressedSize);
}

async function ownInflate(bytes: Uint8Array, entry: ZipEntry): Promise<number> {
  let total = 0;
  for await (const chunk of inflateEntry(bytes, entry, { limit: LIMIT, overLimit: 'too large' })) total += chunk.length;
  return total;
}

/** fflate streaming, with the same refusals: over the limit as soon as it is passed, size and CRC at the end. */
function fflateInflate(data: Uint8Array, entry: ZipEntry): number {
  let total = 0;
  let crc = 0;
  const inflater = new Inflate((chunk) => {
    total += chunk.length;
    if (total > LIMIT) throw new UnpackError('too large');
    crc = crc32(chunk, crc);
  });
  for (let at = 0; at < data.length; at += SLICE)
    inflater.push(data.subarray(at, at + SLICE), at + SLICE >= data.length);
  if (total !== entry.size || crc !== entry.crc) throw new UnpackError('damaged');
  return total;
}

function ownRead(xml: Uint8Array, format: boolean): number {
  const reader = new MainPartReader({ format });
  for (let at = 0; at < xml.length; at += PIECE) reader.write(xml.subarray(at, at + PIECE));
  return reader.finish().paragraphs.length;
}

function saxesRead(xml: Uint8Array): number {
  const parser = new SaxesParser({ xmlns: true });
  const decoder = new TextDecoder();
  let paragraphs = 0;
  let inText = 0;
  let text = '';
  parser.on('opentag', (tag) => {
    if (tag.local === 'p') paragraphs += 1;
    else if (tag.local === 't') inText += 1;
  });
  parser.on('closetag', (tag) => {
    if (tag.local === 't') inText -= 1;
  });
  parser.on('text', (t) => {
    if (inText) text += t;
  });
  for (let at = 0; at < xml.length; at += PIECE)
    parser.write(decoder.decode(xml.subarray(at, at + PIECE), { stream: true }));
  parser.close();
  return text.length > 0 ? paragraphs : 0;
}

it('prints the intake inflater and reader against fflate and saxes', async () => {
  console.log(`load average ${loadavg()[0].toFixed(2)}`);
  for (const [label, chars, headings] of [
    ['thesis-150k', 150_000, 300],
    ['thesis-600k', 600_000, 1200],
  ] as const) {
    const { bytes } = thesisPackage(chars, headings);
    const entry = readDirectory(bytes).get('word/document.xml')!;
    const data = compressed(bytes, entry);
    const xml = inflateSync(data);
    if ((await ownInflate(bytes, entry)) !== xml.length || fflateInflate(data, entry) !== xml.length) {
      throw new Error('the inflaters disagree');
    }
    const own = await timed(() => ownInflate(bytes, entry));
    const streamed = await timed(() => fflateInflate(data, entry));
    const whole = await timed(() => inflateSync(data));
    const read = await timed(() => ownRead(xml, false));
    const readFormat = await timed(() => ownRead(xml, true));
    const sax = await timed(() => saxesRead(xml));
    const f = (ms: number) => `${ms.toFixed(1)} ms`;
    console.log(
      `${label} (main part ${(xml.length / 1048576).toFixed(2)} MiB, ${(data.length / 1024).toFixed(0)} KiB packed): ` +
        `inflate: own ${f(own)}, fflate streaming ${f(streamed)} (×${(streamed / own).toFixed(2)}), ` +
        `fflate one-shot ${f(whole)}; read: own ${f(read)} (with the digest ${f(readFormat)}), ` +
        `saxes parse only ${f(sax)} (×${(sax / read).toFixed(2)} of own without the digest); ` +
        `paragraphs own ${ownRead(xml, false)}, saxes ${saxesRead(xml)}; load ${loadavg()[0].toFixed(2)}`,
    );
  }
});
