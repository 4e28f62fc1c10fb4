/**
 * The whole document analysis in Chromium, with the engine's XML parser: packages built here from a few
 * lines of XML, the real documents of the shared corpus, and hostile packages.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { startIntakeLab, type IntakeLab } from './intakeLab';
import { chapterList, describeParagraphs, messages, warningTexts } from '../intake/analyzeText';
import type { DocAnalysis } from '../records/docTypes';
import { encryptedDocxMessage, invalidDocxMessage } from '../records';
import { MAX_XML_BYTES } from '../intake/analyzeDocx';
import { bombEntry, docx, documentXml, para, rawZip, W, W_STRICT, zipFiles } from '../intake/testing/docxBuilder';
import { thesisXml } from '../bench/generatedThesis';
import { chapterWordsByWalking } from '../intake/chapterWalk';

// Real word-processor documents, kept in the repository with their provenance.
const corpus = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures', 'docx-real');
const allMessages: string[] = Object.values(messages).filter((m) => m !== messages.unpackPrefix);

let lab: IntakeLab;
beforeAll(async () => {
  lab = await startIntakeLab();
});
afterAll(async () => {
  await lab?.close();
});

async function analysed(bytes: Uint8Array, name = 'paper.docx'): Promise<DocAnalysis> {
  const { result } = await lab.analyze(name, bytes);
  if (!result.ok) throw new Error(`analysis failed: ${result.message}`);
  return result.value;
}

async function failure(bytes: Uint8Array, name = 'paper.docx'): Promise<string> {
  const { result } = await lab.analyze(name, bytes);
  if (result.ok) throw new Error('analysis succeeded');
  return result.message;
}

const MC = 'http://schemas.openxmlformats.org/markup-compatibility/2006';
const V = 'urn:schemas-microsoft-com:vml';
const withNamespaces = (body: string) =>
  `<?xml version="1.0"?><w:document xmlns:w="${W}" xmlns:mc="${MC}" xmlns:v="${V}"><w:body>${body}</w:body></w:document>`;

describe('paragraph text and structure read from the main part', () => {
  it.each<[string, string, Partial<DocAnalysis>]>([
    [
      'tabs join the words on either side',
      para('Hello\tWorld'),
      { words: 1, paragraphs: [{ i: 0, chapter: '前置', text: 'HelloWorld' }] },
    ],
    [
      'a line break ends a line, deleted text and field instructions are not read',
      '<w:p><w:r><w:t>前</w:t><w:br/><w:t>后</w:t><w:delText>删</w:delText><w:instrText>PAGEREF</w:instrText></w:r></w:p>',
      { cjk: 2, paragraphs: [{ i: 0, chapter: '前置', text: '前\n后' }] },
    ],
    [
      'a shape stored as drawing and fallback picture counts twice',
      `<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing/></mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r></w:p>${para('图1 说明')}`,
      { figureCount: 2 },
    ],
    [
      'text-box text counts in its anchoring paragraph and in its own',
      `<w:p><w:r><w:t>锚点</w:t></w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>`,
      {
        cjk: 6,
        figureCount: 1,
        paragraphs: [
          { i: 0, chapter: '前置', text: '锚点框内' },
          { i: 1, chapter: '前置', text: '框内' },
        ],
      },
    ],
    [
      'headings from style and outline attributes',
      para('Introduction part', { style: 'Heading10' }) +
        para('Scope', { style: '2' }) +
        para('Deep', { outline: '8' }) +
        para('第三章 研究设计', { outline: '9' }) +
        para('第3章 研究设计') +
        para('2.1 Data'),
      {
        chapterCount: 2,
        sectionCount: 1,
        chapters: [
          { title: 'Introduction part', level: 1, words: 2 },
          { title: 'Scope', level: 2, words: 1 },
          { title: '第三章 研究设计', level: 1, words: 7 },
        ],
      },
    ],
    [
      'tables written with the w prefix, nested ones included',
      `<w:tbl><w:tblPr/><w:tblGrid/><w:tr><w:tc><w:tbl><w:tr><w:tc>${para('格')}</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>`,
      { tableCount: 2, paragraphCount: 1 },
    ],
  ])('%s', async (_, body, expected) => {
    expect(await analysed(await docx(withNamespaces(body)))).toMatchObject(expected);
  });

  it('reads a val attribute under the w: name when its prefix is bound to another namespace', async () => {
    const xml =
      `<?xml version="1.0"?><x:document xmlns:x="${W}" xmlns:w="urn:other"><x:body>` +
      '<x:p><x:pPr><x:pStyle w:val="1"/></x:pPr><x:r><x:t>Overview</x:t></x:r></x:p></x:body></x:document>';
    expect((await analysed(await docx(xml))).chapters).toEqual([{ title: 'Overview', level: 1, words: 0 }]);
  });

  it('analyses a document whose paragraphs are all empty, titled from the file name', async () => {
    const a = await analysed(await docx(para('') + para(' \u3000 ', { style: 'Heading1' })), 'Thesis.DOCX');
    expect(a).toMatchObject({ title: 'Thesis', words: 0, paragraphs: [], chapters: [], paragraphCount: 0 });
    expect(a.warnings).toEqual([warningTexts.noHeadings, warningTexts.noReferences, warningTexts.noFigures]);
    expect(a.parsedMs).toBeGreaterThanOrEqual(1);
  });

  it.each([
    [
      'the Strict namespace holds no transitional paragraph',
      documentXml(para('严格模式'), W_STRICT),
      messages.noParagraphs,
    ],
    ['a body without paragraphs', documentXml('<w:tbl/>'), messages.noParagraphs],
    ['an undeclared prefix', documentXml('<v:shape/>' + para('x')), messages.malformed],
    [
      'an error after well-formed content, reported inside the tree',
      documentXml(para('正文') + '<w:p></w:body>'),
      messages.malformed,
    ],
    ['text that is not XML at all', 'plain words', messages.malformed],
  ])('fails on %s', async (_, xml, message) => {
    const bytes = await zipFiles({ 'word/document.xml': xml });
    expect(await failure(bytes)).toBe(message);
  });
});

describe('finding the main part', () => {
  it('follows the package relationships when the main part has another name', async () => {
    const a = await analysed(await docx(para('网页版 Word 的正文'), { mainPart: 'word/document22.xml' }));
    expect(a.paragraphs.map((p) => p.text)).toEqual(['网页版 Word 的正文']);
  });

  it.each([
    [
      'a relationship to a part that is not a Word document',
      {
        '[Content_Types].xml':
          '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/theme/theme/themeManager.xml" ContentType="application/vnd.openxmlformats-officedocument.themeManager+xml"/></Types>',
        '_rels/.rels':
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="theme/theme/themeManager.xml"/></Relationships>',
        'theme/theme/themeManager.xml': documentXml(para('不是正文')),
      },
    ],
    [
      'a relationship to a missing part',
      {
        '_rels/.rels':
          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/word/gone.xml"/></Relationships>',
      },
    ],
    ['relationships that are not XML', { '_rels/.rels': '<Relationships', 'word/main.xml': documentXml(para('x')) }],
  ])('reports the missing main part for %s', async (_, files) => {
    expect(await failure(await zipFiles(files))).toBe(messages.unpackPrefix + messages.missingMain);
  });
});

/** The chapter word counts walked afresh for every heading, as the rule reads, to check the linear one. */
describe('the real corpus', () => {
  const files = readdirSync(corpus).filter((f) => /\.doc[xm]$/.test(f));
  const positives = files.filter((f) => !f.startsWith('neg-'));
  const strict = new Set(['word-strict-ooxml.docx', 'word-strict-minimal.docx']);

  it.each(positives.filter((f) => !strict.has(f)))('analyses %s with plausible counts', async (file) => {
    const bytes = new Uint8Array(readFileSync(join(corpus, file)));
    const a = await analysed(bytes, file);
    expect(a.fileName).toBe(file);
    expect(a.words).toBeGreaterThanOrEqual(a.cjk);
    expect(a.paragraphCount).toBe(a.paragraphs.length);
    expect(a.chapterCount).toBeLessThanOrEqual(a.chapters.filter((c) => c.level === 1).length);
    expect(a.title.length).toBeGreaterThan(0);
    expect(a.title.length).toBeLessThanOrEqual(80);
    expect(a.sizeKB).toBe(Math.max(1, Math.round(bytes.byteLength / 1024)));
    const order = [warningTexts.noHeadings, warningTexts.noReferences, warningTexts.noFigures];
    expect(order.filter((w) => a.warnings.includes(w))).toEqual(a.warnings);
    for (const p of a.paragraphs) expect(p.text).toBe(p.text.trim());
  });

  it.each(positives)('%s: the linear chapter word count equals walking afresh per heading', async (file) => {
    const zip = await JSZip.loadAsync(readFileSync(join(corpus, file)));
    const main = zip.file('word/document.xml') ?? zip.file('word/document22.xml');
    const facts = await lab.readFacts((await main!.async('string')).replace(/^\uFEFF/, ''));
    expect(facts).not.toBeNull();
    const fast = chapterList(describeParagraphs(facts!)).map((c) => c.words);
    expect(fast).toEqual(chapterWordsByWalking(describeParagraphs(facts!)));
  });

  it.each([
    [150_000, 300],
    [600_000, 1200],
  ])(
    'a generated thesis of %i characters under %i headings: the linear count equals the walk',
    async (chars, headings) => {
      const facts = await lab.readFacts(thesisXml(chars, headings));
      const fast = chapterList(describeParagraphs(facts!));
      expect(fast.length).toBeGreaterThan(headings);
      expect(fast.map((c) => c.words)).toEqual(chapterWordsByWalking(describeParagraphs(facts!)));
    },
  );

  it('reads what the corpus documents are known to hold', async () => {
    const read = (f: string) => analysed(new Uint8Array(readFileSync(join(corpus, f))), f);
    const paper = await read('word-paper-outline-levels-references.docx');
    expect(paper).toMatchObject({ tableCount: 6 });
    expect(paper.figureCount).toBeGreaterThanOrEqual(18);
    expect(paper.warnings).not.toContain(warningTexts.noReferences);
    const russian = await read('word-ru-nested-tables-images.docx');
    expect(russian.tableCount).toBe(12);
    expect(russian.figureCount).toBe(20);
    expect((await read('libreoffice-zh-tender.docx')).cjk).toBeGreaterThan(16_000);
    expect((await read('wordmac-headings-1-3.docx')).chapters.map((c) => c.level)).toContain(3);
    const web = await read('edge-word-online-document22.docx');
    expect(web.paragraphCount).toBeGreaterThan(0);
  });

  it.each([...strict])('%s (Strict namespace) has no transitional paragraph', async (file) => {
    expect(await failure(new Uint8Array(readFileSync(join(corpus, file))), file)).toBe(messages.noParagraphs);
  });

  it.each([
    ['neg-truncated.docx', new RegExp(`^${invalidDocxMessage.replace(/[.()（）]/g, '\\$&')}$`)],
    ['neg-encrypted-agile.docx', new RegExp(`^${encryptedDocxMessage}$`)],
    ['neg-word97-binary.docm', new RegExp(`^${messages.notDocx}$`)],
    ['neg-no-document-theme-package.docx', new RegExp(`^${messages.unpackPrefix}${messages.missingMain}$`)],
    ['neg-xxe-external-entity.docx', new RegExp(`^${messages.malformed}$`)],
  ])('%s yields exactly one message', async (file, pattern) => {
    const message = await failure(new Uint8Array(readFileSync(join(corpus, file))), file);
    expect(message).toMatch(pattern);
    expect(allMessages.filter((m) => message.includes(m)).length).toBeLessThanOrEqual(1);
    expect(lab.strayRequests).toEqual([]);
  });
});

describe('hostile packages', () => {
  it('stops a bomb that claims a small size at 256 MiB of XML', async () => {
    const liar = rawZip([bombEntry(MAX_XML_BYTES + 8 * 1024 * 1024, 2048)]);
    const started = Date.now();
    const run = await lab.analyze('bomb.docx', liar);
    console.log(
      `bomb: ${liar.byteLength} bytes, refused in ${Date.now() - started} ms, heap after ${(run.heapBytes / 1048576).toFixed(0)} MiB`,
    );
    expect(run.result).toEqual({ ok: false, message: '文件无法解包：正文解压后超过 256 MB，文件可能已损坏' });
  });

  it.each([
    [
      'nested entities',
      '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>' +
        `<w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t>&d;&d;&d;&d;</w:t></w:r></w:p></w:body></w:document>`,
    ],
    [
      'an external entity',
      '<?xml version="1.0"?><!DOCTYPE d [<!ENTITY ext SYSTEM "/__xxe">]>' +
        `<w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t>&ext;</w:t></w:r></w:p></w:body></w:document>`,
    ],
  ])('refuses %s as a damaged document and fetches nothing', async (_, xml) => {
    expect(await failure(await zipFiles({ 'word/document.xml': xml }))).toBe(messages.malformed);
    expect(lab.strayRequests).toEqual([]);
  });

  it.each([
    ['a truncated package', async () => (await docx(para('正文'))).subarray(0, 120)],
    ['bytes that are no zip', async () => new TextEncoder().encode('PK\u0003\u0004 but nothing more')],
    ['an empty file', async () => new Uint8Array(0)],
  ])("reports %s as not a Word document, without the zip reader's wording", async (_, make) => {
    expect(await failure(await make())).toBe(invalidDocxMessage);
  });
});
