/**
 * How fast the streaming reader gets through the main part of generated theses: the inflated bytes scanned
 * piece by piece, as the analysis does, without unzipping, in Node's engine; CPU time of the
 * process, so that other work on the machine counts less. Prints the figures; asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/xmlScan.bench.ts
 */
import { it } from 'vitest';
import { MainPartReader } from '../intake/mainPartReader';
import { thesisXml } from './generatedThesis';

const RUNS = 31;
/** About what the inflater hands on at a time. */
const PIECE = 64 * 1024;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function scan(xml: Uint8Array): number {
  const started = process.cpuUsage();
  const reader = new MainPartReader();
  for (let at = 0; at < xml.length; at += PIECE) reader.write(xml.subarray(at, at + PIECE));
  reader.finish();
  const spent = process.cpuUsage(started);
  return (spent.user + spent.system) / 1000;
}

it('prints the scan time of generated theses', () => {
  for (const [label, chars, headings] of [
    ['thesis-150k', 150_000, 300],
    ['thesis-600k', 600_000, 1200],
  ] as const) {
    const xml = new TextEncoder().encode(thesisXml(chars, headings));
    for (let i = 0; i < 3; i += 1) scan(xml);
    const ms = median(Array.from({ length: RUNS }, () => scan(xml)));
    const mib = xml.byteLength / 1048576;
    console.log(
      `${label}  xml ${mib.toFixed(1)} MiB  scan ${ms.toFixed(1).padStart(6)} ms CPU  ` +
        `${(mib / (ms / 1000)).toFixed(0)} MiB/s  (median of ${RUNS})`,
    );
  }
});
