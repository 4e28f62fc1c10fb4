/**
 * A short run of the analysis over a made-up Word main part. The engine compiles the reader and the text
 * rules only once they have run for a while, and a first analysis would otherwise take two to three times
 * as long as the next; warmed while the user chooses a file, the first is as fast as any.
 */
import { assembleAnalysis } from './analyzeText';
import { packAnalysis } from './analysisWire';
import { MainPartReader, W_NS } from './mainPartReader';
import { crc32 } from './zipPackage';

const RUN_PROPS =
  '<w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr>';

/** Paragraphs as Word writes them: properties, runs of about forty characters, headings now and then. */
function sampleMainPart(paragraphs: number): string {
  const body: string[] = [];
  for (let k = 0; k < paragraphs; k += 1) {
    const heading = k % 10 === 0;
    const props = `<w:pPr>${heading ? `<w:pStyle w:val="Heading${1 + (k % 3)}"/>` : ''}<w:spacing w:line="360"/></w:pPr>`;
    let runs = '';
    for (let r = 0; r < (heading ? 1 : 5); r += 1) {
      const text = heading ? `第${k}章 标题` : `这是第${k}段的第${r}个片段，内容用于预热 analysis of text &amp; runs。`;
      runs += `<w:r w:rsidRPr="00A31B2C">${RUN_PROPS}<w:t xml:space="preserve">${text}</w:t></w:r>`;
    }
    body.push(`<w:p w:rsidR="00A31B2C" w:rsidRDefault="00A31B2C">${props}${runs}</w:p>`);
  }
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document xmlns:w="${W_NS}"><w:body>${body.join('')}<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl></w:body></w:document>`;
}

export function warmUpAnalysis(rounds = 4, paragraphs = 300): void {
  const xml = new TextEncoder().encode(sampleMainPart(paragraphs));
  for (let round = 0; round < rounds; round += 1) {
    const reader = new MainPartReader();
    for (let at = 0; at < xml.length; at += 16384) reader.write(xml.subarray(at, at + 16384));
    const facts = reader.finish();
    crc32(xml);
    const analysis = assembleAnalysis({ fileName: 'warm.docx', sizeBytes: xml.length, ...facts });
    packAnalysis({ ok: true, value: { ...analysis, parsedMs: 1 } });
  }
}
