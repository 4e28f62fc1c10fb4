/**
 * The streaming analysis against the reference it replaced (JSZip, the whole main part, the engine's DOM
 * parser), on every real document of the shared corpus, on generated theses and on small parts written to
 * catch a narrow reader out: namespaces, entities, CDATA, comments, text boxes, pieces split anywhere.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { startIntakeLab, type IntakeLab } from './intakeLab';
import { messages } from '../intake/analyzeText';
import type { AnalysisResult } from '../intake/analyzeDocx';
import { documentXml, para, rawZip, W } from '../intake/testing/docxBuilder';
import { thesisPackage } from '../bench/generatedThesis';

// Real word-processor documents, kept in the repository with their provenance.
const corpus = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures', 'docx-real');
const corpusFiles = readdirSync(corpus)
  .filter((f) => !f.endsWith('.md'))
  .sort();

let lab: IntakeLab;
beforeAll(async () => {
  lab = await startIntakeLab();
});
afterAll(async () => {
  await lab?.close();
});

/**
 * What both paths must agree on. The title is left out: the streaming path also reads the document's
 * properties for it, and the paragraph facts it comes from are compared on their own below. After the
 * unpacking prefix the wording is each zip reader's own.
 */
function comparable(result: AnalysisResult) {
  if (!result.ok) {
    return result.message.startsWith(messages.unpackPrefix) ? messages.unpackPrefix : result.message;
  }
  // The formatting digest is the streaming path's alone.
  const value = { ...result.value, parsedMs: 0, title: '' };
  delete value.format;
  return value;
}

async function bothPaths(name: string, bytes: Uint8Array) {
  const streamed = (await lab.analyze(name, bytes)).result;
  const dom = await lab.analyzeWithDom(name, bytes);
  return { streamed: comparable(streamed), dom: comparable(dom) };
}

describe('streaming and DOM analyses agree', () => {
  it.each(corpusFiles)('on %s', async (file) => {
    const bytes = new Uint8Array(readFileSync(join(corpus, file)));
    const { streamed, dom } = await bothPaths(file.replace(/\.docm$/, '.docx'), bytes);
    expect(streamed).toEqual(dom);
  });

  it.each([
    ['thesis-150k', 150_000, 300],
    ['thesis-600k', 600_000, 1200],
  ] as const)('on the generated %s', async (label, chars, headings) => {
    const { streamed, dom } = await bothPaths(`${label}.docx`, thesisPackage(chars, headings, 0).bytes);
    expect(streamed).toEqual(dom);
  });

  const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
  it.each([
    ['a byte UTF-8 does not allow', [0xff]],
    ['a surrogate encoded in UTF-8', [0xed, 0xa0, 0x80]],
    ['a sequence cut short', [0xe4, 0xb8]],
    ['a character cut in two by a comment', [0xe4, ...ascii('<!---->'), 0xb8, 0xad]],
    ['a character cut in two by the end of a run', [0xe4, ...ascii('</w:t><w:t>'), 0xb8, 0xad]],
  ])('on a main part with %s, read as replacement characters', async (_, bad) => {
    const [head, tail] = documentXml(para('前@后') + para('第一章 绪论')).split('@');
    const xml = new Uint8Array([...new TextEncoder().encode(head), ...bad, ...new TextEncoder().encode(tail)]);
    const { streamed, dom } = await bothPaths(
      'bytes.docx',
      rawZip([{ name: 'word/document.xml', data: xml, deflate: true }]),
    );
    expect(streamed).toEqual(dom);
  });
});

const MC = 'http://schemas.openxmlformats.org/markup-compatibility/2006';
const tricky: [string, string][] = [
  [
    'a default namespace instead of the prefix',
    `<?xml version="1.0"?><document xmlns="${W}"><body><p><pPr><pStyle val="Heading1"/></pPr><r><t>默认命名空间</t></r></p></body></document>`,
  ],
  [
    'another prefix for the main namespace',
    `<x:document xmlns:x="${W}"><x:body><x:p><x:pPr><x:outlineLvl x:val="1"/></x:pPr><x:r><x:t>别名前缀</x:t></x:r></x:p></x:body></x:document>`,
  ],
  [
    'the prefix rebound to another namespace inside',
    `<w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t>外</w:t></w:r></w:p><w:p xmlns:w="urn:other"><w:r><w:t>不读</w:t></w:r></w:p><w:p><w:r><w:t>内</w:t></w:r></w:p></w:body></w:document>`,
  ],
  [
    'an unprefixed val and a foreign w:val',
    `<w:document xmlns:w="${W}" xmlns:o="urn:o"><w:body><w:p><w:pPr><w:pStyle val="Heading2" o:val="x"/></w:pPr><w:r><w:t>无前缀属性</w:t></w:r></w:p></w:body></w:document>`,
  ],
  [
    'entities, character references and CDATA',
    documentXml(
      '<w:p><w:r><w:t>A&amp;B &lt;C&gt; &#x4E2D;&#25991; &quot;q&apos;</w:t><w:t><![CDATA[<raw> & text]]></w:t></w:r></w:p>',
    ),
  ],
  [
    'comments and instructions inside text',
    documentXml('<w:p><w:r><w:t>前<!-- 注释 <w:t>x</w:t> -->后<?pi data?></w:t></w:r></w:p>'),
  ],
  [
    'line ends and tabs in text and attributes',
    documentXml(
      '<w:p><w:pPr><w:pStyle w:val="heading\r\n\t3"/></w:pPr><w:r><w:t xml:space="preserve">a\r\nb\rc\td</w:t></w:r></w:p>',
    ),
  ],
  [
    'a text box inside a paragraph with props only inside it',
    documentXml(
      `<w:p><w:r><w:pict><w:txbxContent><w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>框内标题</w:t></w:r></w:p></w:txbxContent></w:pict></w:r><w:r><w:t>锚</w:t></w:r></w:p>`,
    ),
  ],
  [
    'alternate content with a drawing and a fallback picture',
    `<w:document xmlns:w="${W}" xmlns:mc="${MC}"><w:body><w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing/></mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r></w:p>${para('第一章 绪论')}</w:body></w:document>`,
  ],
  [
    'single-quoted attributes with > inside',
    documentXml(`<w:p><w:pPr><w:pStyle w:val='a>b'/><w:outlineLvl w:val='0'/></w:pPr><w:r><w:t>引号</w:t></w:r></w:p>`),
  ],
  [
    'tables written with and without the w prefix',
    `<w:document xmlns:w="${W}" xmlns:t="${W}"><w:body><w:tbl><w:tblPr/><w:tr><w:tc>${para('格')}</w:tc></w:tr></w:tbl><t:tbl/><w:tbl\n/></w:body></w:document>`,
  ],
  ['a mismatched end tag', documentXml('<w:p><w:r><w:t>x</w:r></w:t></w:p>')],
  ['an undeclared element prefix', documentXml('<w:p><v:shape/></w:p>')],
  ['an undeclared attribute prefix', documentXml('<w:p q:x="1"/>')],
  ['an unknown entity', documentXml('<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>')],
  ['a character reference XML forbids', documentXml('<w:p><w:r><w:t>&#1;</w:t></w:r></w:p>')],
  ['text after the root', documentXml(para('x')) + 'tail'],
  ['a second root', documentXml(para('x')) + '<w:document xmlns:w="' + W + '"/>'],
  ['an unquoted attribute', documentXml('<w:p><w:pPr><w:pStyle w:val=Heading1/></w:pPr></w:p>')],
  ['a < inside an attribute', documentXml('<w:p><w:pPr><w:pStyle w:val="a<b"/></w:pPr></w:p>')],
  ['a double hyphen in a comment', documentXml('<!-- a -- b -->' + para('x'))],
  ['an XML declaration not at the start', ' ' + documentXml(para('x'))],
  ['an unclosed root', `<w:document xmlns:w="${W}"><w:body>${para('x')}`],
];

/** What a reader of bytes could get wrong: byte-order marks, tags counted as written, U+FEFF in text. */
const bytewise: [string, string][] = [
  ['a byte-order mark before the declaration', '\ufeff' + documentXml(para('标记'))],
  [
    'U+FEFF at the start of a run and after a comment',
    documentXml('<w:p><w:r><w:t>\ufeff甲<!---->\ufeff乙</w:t></w:r></w:p>'),
  ],
  [
    'tables written in a comment, in CDATA and after a wide space',
    documentXml(`<!-- <w:tbl> --><w:p><w:r><w:t><![CDATA[<w:tbl\u3000]]></w:t></w:r></w:p><w:tbl\u1680/>`),
  ],
  ['a declaration inside a comment', documentXml('<!-- <!DOCTYPE x> -->' + para('x'))],
  [
    'an entity declaration in lower case inside CDATA',
    documentXml('<w:p><w:r><w:t><![CDATA[<!entity]]></w:t></w:r></w:p>'),
  ],
];

/** The same start tag written again where the namespaces in scope differ: its first reading must not carry over. */
const repeatedTags: [string, string][] = [
  [
    'a style tag again where the prefix means another namespace',
    `<w:document xmlns:w="${W}"><w:body><w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>一</w:t></w:r></w:p><w:p xmlns:w="urn:other"><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>二</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>三</w:t></w:r></w:p></w:body></w:document>`,
  ],
  [
    'a prefixed attribute again after its declaration went out of scope',
    documentXml(
      '<w:p xmlns:q="urn:q"><w:pPr><w:pStyle q:x="x" w:val="a"/></w:pPr></w:p><w:p><w:pPr><w:pStyle q:x="x" w:val="a"/></w:pPr></w:p>',
    ),
  ],
];

/** What a conforming parser refuses and a narrow scanner could let through; and what it must still accept. */
const strictness: [string, string][] = [
  ['an attribute given twice', documentXml('<w:p><w:pPr><w:pStyle w:val="a" w:val="b"/></w:pPr></w:p>')],
  ['an unprefixed attribute given twice', documentXml('<w:p a="1" b="2" a="3"/>')],
  [
    'a prefix declared twice on one element, which keeps its first namespace',
    `<w:document xmlns:w="${W}"><w:body><w:p xmlns:w="urn:b" xmlns:w="${W}"><w:r><w:t>x</w:t></w:r></w:p><w:p xmlns:w="${W}" xmlns:w="urn:b"><w:r><w:t>y</w:t></w:r></w:p></w:body></w:document>`,
  ],
  [
    'the default namespace declared twice on one element',
    `<w:document xmlns:w="${W}"><w:body><p xmlns="${W}" xmlns="urn:b"><r><t>x</t></r></p><p xmlns="urn:b" xmlns="${W}"><r><t>y</t></r></p></w:body></w:document>`,
  ],
  [
    'one attribute under two prefixes of the same namespace',
    `<w:document xmlns:w="${W}" xmlns:x="${W}"><w:body><w:p><w:pPr><w:pStyle w:val="a" x:val="b"/></w:pPr></w:p></w:body></w:document>`,
  ],
  [
    'the same local name in two namespaces',
    `<w:document xmlns:w="${W}" xmlns:x="urn:x"><w:body><w:p w:val="a" x:val="b" val="c"/></w:body></w:document>`,
  ],
  ['"]]>" in the text of a run', documentXml('<w:p><w:r><w:t>a]]>b</w:t></w:r></w:p>')],
  ['"]]>" in text no paragraph reads', documentXml('<w:p>]]></w:p>')],
  ['"]]>" right after a reference', documentXml('<w:p><w:r><w:t>&amp;]]></w:t></w:r></w:p>')],
  [
    '"]]>" inside an attribute value, which is allowed',
    documentXml('<w:p><w:pPr><w:pStyle w:val="]]>"/></w:pPr></w:p>'),
  ],
  ['"]]" and ">" apart, which is allowed', documentXml('<w:p><w:r><w:t>]]]&gt;] ]>]]</w:t></w:r></w:p>')],
  ['U+0001 in the text of a run', documentXml('<w:p><w:r><w:t>a\u0001b</w:t></w:r></w:p>')],
  ['U+001F in text no paragraph reads', documentXml('<w:p>\u001f</w:p>')],
  ['U+0000 in text', documentXml('<w:p><w:r><w:t>a\u0000b</w:t></w:r></w:p>')],
  ['U+0008 in an attribute value', documentXml('<w:p><w:pPr><w:pStyle w:val="a\u0008"/></w:pPr></w:p>')],
  ['U+000B in a comment', documentXml('<!-- \u000b -->' + para('x'))],
  ['U+000C in CDATA', documentXml('<w:p><w:r><w:t><![CDATA[\u000c]]></w:t></w:r></w:p>')],
  ['U+FFFE in text', documentXml('<w:p><w:r><w:t>\ufffe</w:t></w:r></w:p>')],
  ['U+FFFF in an attribute value', documentXml('<w:p><w:pPr><w:pStyle w:val="\uffff"/></w:pPr></w:p>')],
  [
    'characters XML allows: tab, line ends, U+0085, U+FDD0, U+FFFD and a pair for U+1F600',
    documentXml(
      '<w:p><w:pPr><w:pStyle w:val="\ud83d\ude00\t"/></w:pPr><w:r><w:t>\t\r\n\u0085\ufdd0\ufffd\ud83d\ude00 \ud840\udc00</w:t></w:r></w:p>',
    ),
  ],
  ['an attribute name starting with a digit', documentXml('<w:p 1a="1"/>')],
  ['an attribute name starting with a hyphen', documentXml('<w:p -a="1"/>')],
  ['an attribute name with two colons', documentXml('<w:p w:a:b="1"/>')],
  ['a $ in an attribute name', documentXml('<w:p a$b="1"/>')],
  ['a $ in an element name', documentXml('<w:p><w:r$/></w:p>')],
  ['a no-break space after an element name', documentXml('<w:p\u00a0/>')],
  ['a character of plane 15 in a name', documentXml('<w:p a\udb80\udc00="1"/>')],
  [
    'names XML allows: digits after the prefix, dots, hyphens, U+00B7, CJK and plane 1',
    documentXml('<w:p><w:1r/><w:r a.b-c="1" a\u00b7b="2" 中文="3" a\ud83d\ude00="4"><w:t>名</w:t></w:r></w:p>'),
  ],
  ['a start tag cut off at the end', `<w:document xmlns:w="${W}"><w:body>${para('x')}</w:body><w:p w:x="1"`],
  ['an end tag cut off at the end', `<w:document xmlns:w="${W}"><w:body>${para('x')}</w:body></w:document`],
  ['a comment cut off at the end', documentXml(para('x')) + '<!-- never closed'],
  ['a CDATA section cut off at the end', `<w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t><![CDATA[x]]`],
  ['an instruction cut off at the end', documentXml(para('x')) + '<?pi never closed'],
  ['a reference cut off at the end', `<w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t>&amp`],
];

describe('streaming and DOM analyses agree on whole packages read as bytes', () => {
  it.each(bytewise)('%s', async (_, xml) => {
    const data = new TextEncoder().encode(xml);
    const { streamed, dom } = await bothPaths(
      'bytes.docx',
      rawZip([{ name: 'word/document.xml', data, deflate: true }]),
    );
    expect(streamed).toEqual(dom);
  });
});

describe('the streaming reader reads main parts as the DOM does', () => {
  it.each([...tricky, ...bytewise, ...repeatedTags, ...strictness])(
    '%s, whole and in pieces of 1, 7 and 4096 bytes',
    async (_, xml) => {
      const dom = /<!(DOCTYPE|ENTITY)/i.test(xml) ? null : await lab.readFacts(xml);
      for (const piece of [xml.length || 1, 1, 7, 4096]) {
        const streamed = await lab.streamFacts(xml, piece);
        if (dom === null) expect(streamed, `piece ${piece}`).toBe('XmlMalformed');
        else expect(typeof streamed === 'string' ? streamed : streamed.paragraphs, `piece ${piece}`).toEqual(dom);
      }
    },
  );

  it.each(corpusFiles)('reads the main part of %s in pieces of 1000 bytes as the DOM reads it whole', async (file) => {
    let zip: JSZip;
    try {
      zip = await JSZip.loadAsync(readFileSync(join(corpus, file)));
    } catch {
      return;
    }
    const xml = await zip.file('word/document.xml')?.async('string');
    if (!xml || /<!(DOCTYPE|ENTITY)/i.test(xml)) return;
    const dom = await lab.readFacts(xml);
    const streamed = await lab.streamFacts(xml, 1000);
    if (dom === null) expect(streamed).toBe('XmlMalformed');
    else expect(typeof streamed === 'string' ? streamed : streamed.paragraphs).toEqual(dom);
  });
});
