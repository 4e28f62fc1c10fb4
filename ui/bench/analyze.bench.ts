/**
 * How long the document analysis takes in Chromium on generated theses and on a package that is mostly
 * images. Prints the figures; asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/analyze.bench.ts
 */
import { afterAll, beforeAll, it } from 'vitest';
import { startIntakeLab, type IntakeLab, type LabRun } from '../e2e/intakeLab';
import { thesisPackage } from './generatedThesis';

const RUNS = 7;
let lab: IntakeLab;
beforeAll(async () => {
  lab = await startIntakeLab();
});
afterAll(async () => {
  await lab?.close();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v: number) => v.toFixed(1).padStart(7);

async function measure(label: string, bytes: Uint8Array, xmlBytes: number): Promise<void> {
  const runs: LabRun[] = [];
  for (let i = 0; i < RUNS; i += 1) runs.push(await lab.analyze(`${label}.docx`, bytes));
  const first = runs[0].result;
  if (!first.ok) {
    console.log(`${label}: failed: ${first.message}`);
    return;
  }
  const pick = (f: (r: LabRun) => number) => median(runs.map(f));
  // The DOM reference the streaming reader replaced, measured in the same page for comparison.
  const domMs: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const dom = await lab.analyzeWithDom(`${label}.docx`, bytes);
    domMs.push(dom.ok ? dom.value.parsedMs : 0);
  }
  const doc = first.value;
  console.log(
    `${label.padEnd(22)} ${(bytes.byteLength / 1048576).toFixed(1).padStart(5)} MiB  ` +
      `xml ${(xmlBytes / 1048576).toFixed(1).padStart(4)} MiB  cjk ${String(doc.cjk).padStart(7)}  headings ${String(doc.chapters.length).padStart(5)}  ` +
      `parsedMs ${ms(pick((r) => (r.result.ok ? r.result.value.parsedMs : 0)))}  ` +
      `read ${ms(pick((r) => r.phases!.readMs))}  inflate+parse ${ms(pick((r) => r.phases!.parseMs))}  ` +
      `analyse ${ms(pick((r) => r.phases!.analyseMs))}  ` +
      `heap ${(pick((r) => r.heapBytes) / 1048576).toFixed(0)} MiB  DOM reference ${ms(median(domMs))}  (median of ${RUNS})`,
  );
}

it('prints the analysis time of generated documents', async () => {
  for (const [label, chars, headings, imageMiB] of [
    ['thesis-150k', 150_000, 300, 0],
    ['thesis-600k', 600_000, 1200, 0],
    ['images-50MiB', 150_000, 300, 48],
  ] as const) {
    const { bytes, xmlBytes } = thesisPackage(chars, headings, imageMiB);
    await measure(label, bytes, xmlBytes);
  }
});
