/**
 * Generated theses for benchmarks and for checking the analysis at scale: Word-like markup (revision ids,
 * run properties, text split over runs), a table of contents, headings of levels 1 to 3, body text drawn
 * from a fixed pseudo-random sequence so that it compresses like real text, references, and optional
 * images that do not compress.
 */
import { rawZip, W } from '../intake/testing/docxBuilder';

/** xorshift32 from a fixed seed: the same document on every run. */
function sequence(seed: number): () => number {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
}

const words = ['media', 'platform', 'survey', 'SPSS', 'well-known', "users'", 'model'];

function bodyText(n: number, next: () => number): string {
  let out = '';
  while (out.length < n) {
    const r = next();
    if (r % 23 === 0) out += '，';
    else if (r % 97 === 0) out += '。';
    else if (r % 211 === 0) out += ` ${words[r % words.length]} `;
    else out += String.fromCharCode(0x4e00 + (r % 3000));
  }
  return out.slice(0, n);
}

const runProps =
  '<w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr>';

function wordParagraph(body: string, style?: string): string {
  const props =
    `<w:pPr>${style ? `<w:pStyle w:val="${style}"/>` : ''}` +
    '<w:spacing w:line="360" w:lineRule="auto"/><w:ind w:firstLineChars="200" w:firstLine="480"/></w:pPr>';
  let runs = '';
  for (let at = 0; at < body.length; at += 40) {
    runs += `<w:r w:rsidRPr="00A31B2C">${runProps}<w:t xml:space="preserve">${body.slice(at, at + 40)}</w:t></w:r>`;
  }
  return `<w:p w:rsidR="00A31B2C" w:rsidRDefault="00A31B2C" w:rsidP="00C12D3E">${props}${runs}</w:p>`;
}

const numerals = ['一', '二', '三', '四', '五', '六', '七', '八', '九', '十'];
const chapterNumeral = (n: number) =>
  n <= 10
    ? numerals[n - 1]
    : n < 20
      ? `十${numerals[n - 11]}`
      : `${numerals[Math.floor(n / 10) - 1]}十${n % 10 ? numerals[(n % 10) - 1] : ''}`;

/** About `chars` characters of body text under `headings` headings, one chapter per ten headings. */
export function thesisXml(chars: number, headings: number): string {
  const next = sequence(0x9e3779b9);
  const perHeading = Math.floor(chars / headings);
  const titles: { text: string; level: number }[] = [];
  for (let h = 0, chapter = 0; h < headings; h += 1) {
    if (h % 10 === 0) titles.push({ text: `第${chapterNumeral((chapter += 1))}章 研究问题${chapter}`, level: 1 });
    else titles.push({ text: `${chapter}.${h % 10} 小节标题${h}`, level: h % 3 === 0 ? 3 : 2 });
  }
  const parts = [wordParagraph('数字平台时代的新闻消费行为研究'), wordParagraph('摘要：' + bodyText(400, next))];
  parts.push(wordParagraph('目录', 'TOCHeading'));
  for (const t of titles.filter((t) => t.level === 1)) {
    parts.push(
      `<w:p><w:pPr><w:pStyle w:val="TOC1"/></w:pPr><w:r><w:t>${t.text}</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>${next() % 200}</w:t></w:r></w:p>`,
    );
  }
  titles.forEach((t, h) => {
    parts.push(wordParagraph(t.text, `Heading${t.level}`));
    for (let left = perHeading; left > 0; left -= 160) parts.push(wordParagraph(bodyText(Math.min(160, left), next)));
    if (h % 7 === 0) parts.push('<w:p><w:r><w:drawing/></w:r></w:p>');
    if (h % 25 === 0) parts.push(`<w:tbl><w:tblPr/><w:tr><w:tc>${wordParagraph('表格内容')}</w:tc></w:tr></w:tbl>`);
  });
  parts.push(wordParagraph('参考文献', 'Heading1'));
  for (let r = 1; r <= 60; r += 1)
    parts.push(wordParagraph(`[${r}] 作者${r}. ${bodyText(12, next)}[J]. 新闻与传播研究, 2020.`));
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    `<w:document xmlns:w="${W}"><w:body>${parts.join('')}</w:body></w:document>`
  );
}

/** A thesis template's style sheet: the styles the generated paragraphs name, with Word's basedOn chains. */
const heading = (level: number, size: number) =>
  `<w:style w:type="paragraph" w:styleId="Heading${level}"><w:name w:val="heading ${level}"/><w:basedOn w:val="Normal"/>` +
  `<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="${level - 1}"/></w:pPr>` +
  `<w:rPr><w:rFonts w:eastAsia="黑体"/><w:b/><w:sz w:val="${size}"/></w:rPr></w:style>`;
const stylesXml =
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="${W}"><w:docDefaults><w:rPrDefault><w:rPr>` +
  '<w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体" w:hAnsi="Times New Roman"/><w:sz w:val="21"/></w:rPr></w:rPrDefault>' +
  '<w:pPrDefault><w:pPr><w:jc w:val="both"/></w:pPr></w:pPrDefault></w:docDefaults>' +
  '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:sz w:val="24"/></w:rPr></w:style>' +
  `${heading(1, 32)}${heading(2, 28)}${heading(3, 24)}` +
  '<w:style w:type="paragraph" w:styleId="TOCHeading"><w:name w:val="TOC Heading"/><w:basedOn w:val="Heading1"/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:basedOn w:val="Normal"/></w:style>' +
  '</w:styles>';

/** The package, and the size of its main part in bytes. */
export function thesisPackage(chars: number, headings: number, imageMiB = 0): { bytes: Uint8Array; xmlBytes: number } {
  const xml = new TextEncoder().encode(thesisXml(chars, headings));
  const next = sequence(0x85ebca6b);
  const media = [];
  for (let i = 0; i < imageMiB; i += 1) {
    const data = new Uint8Array(1024 * 1024);
    const view = new Uint32Array(data.buffer);
    for (let k = 0; k < view.length; k += 1) view[k] = next();
    media.push({ name: `word/media/image${i + 1}.png`, data });
  }
  const styles = new TextEncoder().encode(stylesXml);
  return {
    bytes: rawZip([
      { name: 'word/document.xml', data: xml, deflate: true },
      { name: 'word/styles.xml', data: styles, deflate: true },
      ...media,
    ]),
    xmlBytes: xml.byteLength,
  };
}
