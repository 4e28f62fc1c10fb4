/**
 * What the formatting digest adds to the document analysis in Chromium: the same generated theses
 * analysed with and without it, alternately so that both see the same engine state. Prints the figures;
 * asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/formatDigest.bench.ts
 */
import { afterAll, beforeAll, it } from 'vitest';
import { startIntakeLab, type IntakeLab } from '../e2e/intakeLab';
import { thesisPackage } from './generatedThesis';

const RUNS = 9;
let lab: IntakeLab;
beforeAll(async () => {
  lab = await startIntakeLab();
});
afterAll(async () => {
  await lab?.close();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('prints the analysis time with and without the formatting digest', async () => {
  for (const [label, chars, headings] of [
    ['thesis-150k', 150_000, 300],
    ['thesis-600k', 600_000, 1200],
  ] as const) {
    const { bytes } = thesisPackage(chars, headings);
    const times = { with: [] as number[], without: [] as number[] };
    let digest = '';
    // One warming run each, then alternate.
    await lab.analyze(`${label}.docx`, bytes, undefined, { format: true });
    await lab.analyze(`${label}.docx`, bytes, undefined, { format: false });
    for (let i = 0; i < RUNS; i += 1) {
      for (const format of [true, false]) {
        const run = await lab.analyze(`${label}.docx`, bytes, undefined, { format });
        if (!run.result.ok) throw new Error(run.result.message);
        (format ? times.with : times.without).push(run.result.value.parsedMs);
        if (format) {
          const d = run.result.value.format;
          digest = d
            ? `${d.paragraphs.length} paragraphs, ${d.props.length} property sets, ${JSON.stringify(d).length} bytes of JSON`
            : 'none';
        }
      }
    }
    const withMs = median(times.with);
    const withoutMs = median(times.without);
    console.log(
      `${label}: analysis ${withoutMs} ms without the digest, ${withMs} ms with it ` +
        `(+${(((withMs - withoutMs) / withoutMs) * 100).toFixed(1)} %, median of ${RUNS}); digest: ${digest}`,
    );
  }
});
