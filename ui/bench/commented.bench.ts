/**
 * How long the thesis with review comments takes to make for a 150,000-character thesis
 * with 300 open findings. Prints the figures; asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/commented.bench.ts
 */
import JSZip from 'jszip';
import { it } from 'vitest';
import { makeIssue } from '../records';
import { addReviewComments } from '../views/commentedDocx';
import { thesisPackage } from './generatedThesis';

const RUNS = 5;

it('makes the commented file for 150,000 characters and 300 findings', async () => {
  // The generated thesis is only its main part; a real package also declares its types.
  const zip = await JSZip.loadAsync(thesisPackage(150_000, 60).bytes);
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>',
  );
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  const xml = await zip.file('word/document.xml')!.async('string');
  const texts = Array.from(xml.matchAll(/<w:t(?:\s[^>]*)?>([^<]{12,})<\/w:t>/g), (m) => m[1]);
  const issues = Array.from({ length: 300 }, (_, k) => {
    const text = texts[Math.floor((k * texts.length) / 300)];
    return makeIssue(
      `i${k}`,
      k % 3 === 0 ? 'P0' : k % 3 === 1 ? 'P1' : 'P2',
      `问题 ${k}`,
      '第 1 章',
      '语言润色',
      text.slice(2, 10),
      '规则',
      '建议',
      '改写',
    );
  });
  const times: number[] = [];
  let anchored = { quote: 0, paragraph: 0 };
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    const outcome = await addReviewComments(bytes, issues, new Date());
    times.push(performance.now() - start);
    if (!outcome.ok) throw new Error(outcome.message);
    anchored = outcome.value.anchored;
  }
  times.sort((a, b) => a - b);
  console.log(
    `commented .docx, ${bytes.length} bytes, 300 findings: median ${times[Math.floor(RUNS / 2)].toFixed(0)} ms, ` +
      `best ${times[0].toFixed(0)} ms (anchored on the quote ${anchored.quote}, on the paragraph ${anchored.paragraph})`,
  );
});
