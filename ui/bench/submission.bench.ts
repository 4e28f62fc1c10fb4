/**
 * How long the check before submission and the blind-review copy take for a 150,000-character thesis, and
 * for a 600,000-character one (a long doctoral thesis). Prints the figures; asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/submission.bench.ts
 */
import JSZip from 'jszip';
import { it } from 'vitest';
import { makeBlindCopy } from '../submission/blindCopy';
import { checkSubmission } from '../submission/submissionCheck';
import { thesisPackage } from './generatedThesis';

const RUNS = 5;
const identity = { name: '张三丰', studentNumber: '2019123456', supervisor: '李四光', school: '青岚大学' };

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

for (const chars of [150_000, 600_000]) {
  it(`checks and copies a thesis of ${chars} characters`, async () => {
    // The generated thesis is only its main part; a real package also declares its types and properties.
    const zip = await JSZip.loadAsync(thesisPackage(chars, 60).bytes);
    zip.file(
      '[Content_Types].xml',
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>',
    );
    zip.file(
      'docProps/core.xml',
      '<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>张三丰</dc:creator></cp:coreProperties>',
    );
    const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
    const checks: number[] = [];
    const copies: number[] = [];
    let findings = 0;
    for (let i = 0; i < RUNS; i++) {
      let start = performance.now();
      const outcome = await checkSubmission(bytes, identity);
      checks.push(performance.now() - start);
      if (!outcome.ok) throw new Error(outcome.message);
      findings = outcome.value.findings.length;
      start = performance.now();
      const copy = await makeBlindCopy(bytes, outcome.value, {
        clearProperties: true,
        removeComments: true,
        replace: [],
      });
      copies.push(performance.now() - start);
      if (!copy.ok) throw new Error(copy.message);
    }
    const heap = process.memoryUsage().heapUsed / 1048576;
    console.log(
      `${chars} characters, ${bytes.length} bytes: check median ${median(checks).toFixed(0)} ms ` +
        `(${findings} findings), blind-review copy median ${median(copies).toFixed(0)} ms, heap after ${heap.toFixed(0)} MiB`,
    );
  });
}
