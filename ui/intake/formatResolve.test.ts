import { describe, expect, it } from 'vitest';
import { analyzeDocx } from './analyzeDocx';
import { formatPackage, paragraph, run, type FormatPackage } from './testing/formatPackage';
import { docx, documentXml, W } from './testing/docxBuilder';
import type { FormatDigest, FormatProps } from '../records/docTypes';

async function digestOf(pkg: FormatPackage): Promise<FormatDigest> {
  const bytes = await formatPackage(pkg);
  const result = await analyzeDocx({ name: 'format.docx', size: bytes.byteLength, read: async () => bytes });
  if (!result.ok) throw new Error(result.message);
  if (!result.value.format) throw new Error('no format digest');
  return result.value.format;
}

/** The resolved properties of the n-th paragraph sent. */
function propsOf(digest: FormatDigest, n = 0): FormatProps {
  return digest.props[digest.paragraphs[n].p];
}

const normal = (rPr = '', pPr = '') =>
  `<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>` +
  `${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}</w:style>`;
const style = (type: string, id: string, name: string, basedOn: string | null, rPr = '', pPr = '') =>
  `<w:style w:type="${type}" w:styleId="${id}"><w:name w:val="${name}"/>` +
  `${basedOn ? `<w:basedOn w:val="${basedOn}"/>` : ''}${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}</w:style>`;
const defaults = (rPr: string, pPr = '') =>
  `<w:rPrDefault><w:rPr>${rPr}</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>${pPr}</w:pPr></w:pPrDefault>`;
const text = '研究方法与数据来源';

interface Trap {
  name: string;
  pkg: FormatPackage;
  expect: (digest: FormatDigest) => void;
}

const traps: Trap[] = [
  {
    name: 'East Asian and Latin text take separate font slots',
    pkg: { body: paragraph('', run(text, '<w:rFonts w:ascii="Times New Roman" w:hAnsi="Arial" w:eastAsia="黑体"/>')) },
    expect: (d) => expect(propsOf(d)).toMatchObject({ eastAsiaFont: '黑体', asciiFont: 'Times New Roman' }),
  },
  {
    name: 'eastAsiaTheme is read through the theme, its empty ea falling back to the Hans script font',
    pkg: {
      body: paragraph('', run(text)) + paragraph('<w:pStyle w:val="Heading1"/>', run(text)),
      defaults: defaults('<w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"/>'),
      styles:
        normal() +
        style(
          'paragraph',
          'Heading1',
          'heading 1',
          'Normal',
          '<w:rFonts w:asciiTheme="majorHAnsi" w:eastAsiaTheme="majorEastAsia"/>',
        ),
      theme: {
        minor: { ea: '', hans: '宋体', latin: 'Calibri' },
        major: { ea: '黑体', hans: '等线', latin: 'Cambria' },
      },
    },
    expect: (d) => {
      expect(propsOf(d, 0)).toMatchObject({ eastAsiaFont: '宋体', asciiFont: 'Calibri' });
      expect(propsOf(d, 1)).toMatchObject({ eastAsiaFont: '黑体', asciiFont: 'Cambria' });
    },
  },
  {
    name: 'a theme font named on a level wins over the explicit name saved beside it',
    pkg: {
      body: paragraph('', run(text, '<w:rFonts w:eastAsia="仿宋" w:eastAsiaTheme="minorEastAsia"/>')),
      theme: { minor: { ea: '楷体' } },
    },
    expect: (d) => expect(propsOf(d).eastAsiaFont).toBe('楷体'),
  },
  {
    name: 'w:hint does not move a font between the East Asian and Latin slots',
    pkg: {
      body: paragraph(
        '',
        run(
          '“引文”',
          '<w:rFonts w:hint="eastAsia" w:ascii="Times New Roman" w:hAnsi="Times New Roman" w:eastAsia="SimSun"/>',
        ),
      ),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ eastAsiaFont: '宋体', asciiFont: 'Times New Roman' }),
  },
  {
    name: 'the basedOn chain three deep over docDefaults: each level sets only what it names',
    pkg: {
      body: paragraph('<w:pStyle w:val="A"/>', run(text)),
      defaults: defaults(
        '<w:rFonts w:ascii="Times New Roman" w:eastAsia="宋体"/><w:sz w:val="21"/>',
        '<w:spacing w:line="360" w:lineRule="auto"/>',
      ),
      styles:
        normal('', '<w:spacing w:after="120"/>') +
        style('paragraph', 'C', 'C', 'Normal', '<w:rFonts w:eastAsia="黑体"/>') +
        style('paragraph', 'B', 'B', 'C', '<w:sz w:val="32"/>') +
        style('paragraph', 'A', 'A', 'B', '', '<w:jc w:val="center"/>'),
    },
    expect: (d) =>
      expect(propsOf(d)).toMatchObject({
        eastAsiaFont: '黑体',
        asciiFont: 'Times New Roman',
        sizePt: 16,
        align: 'center',
        line: { rule: 'auto', value: 1.5 },
        afterPt: 6,
      }),
  },
  {
    name: 'a basedOn loop ends instead of hanging',
    pkg: {
      body: paragraph('<w:pStyle w:val="X"/>', run(text)),
      styles: style('paragraph', 'X', 'X', 'Y', '<w:sz w:val="28"/>') + style('paragraph', 'Y', 'Y', 'X', '<w:b/>'),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ sizePt: 14, bold: true }),
  },
  {
    name: 'bold in the paragraph style and again in the character style toggles off',
    pkg: {
      body: paragraph(
        '<w:pStyle w:val="Strong"/>',
        `<w:r><w:rPr><w:rStyle w:val="StrongChar"/></w:rPr><w:t>${text}</w:t></w:r>`,
      ),
      styles:
        normal() +
        style('paragraph', 'Strong', 'strong para', 'Normal', '<w:b/>') +
        style('character', 'StrongChar', 'strong char', null, '<w:b/><w:i/>'),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ bold: false, italic: true }),
  },
  {
    name: 'direct bold is absolute, not a toggle: on stays on in a bold style, off turns it off',
    pkg: {
      body:
        paragraph('<w:pStyle w:val="Strong"/>', run(text, '<w:b/>')) +
        paragraph('<w:pStyle w:val="Strong"/>', run(text, '<w:b w:val="0"/>')),
      styles: normal() + style('paragraph', 'Strong', 'strong', 'Normal', '<w:b/>'),
    },
    expect: (d) => {
      expect(propsOf(d, 0).bold).toBe(true);
      expect(propsOf(d, 1).bold).toBe(false);
    },
  },
  {
    name: 'font names fold: SimSun, 宋体 (中文正文) and the font table altName all read 宋体',
    pkg: {
      body:
        paragraph('', run(text, '<w:rFonts w:eastAsia="SimSun"/>')) +
        paragraph('', run(text, '<w:rFonts w:eastAsia="宋体 (中文正文)"/>')) +
        paragraph('', run(text, '<w:rFonts w:eastAsia="ËÎÌå" w:ascii="TimesNewRoman"/>')) +
        paragraph('', run(text, '<w:rFonts w:eastAsiaTheme="minorEastAsia"/>')),
      fonts: '<w:font w:name="ËÎÌå"><w:altName w:val="宋体"/></w:font>',
      theme: { minor: { ea: 'SimSun' } },
    },
    expect: (d) => {
      for (let n = 0; n < 4; n += 1) expect(propsOf(d, n).eastAsiaFont).toBe('宋体');
      expect(propsOf(d, 2).asciiFont).toBe('Times New Roman');
      // Only the Latin font of the third paragraph sets it apart.
      expect(d.props).toHaveLength(2);
    },
  },
  {
    name: 'sizes are half-points: 21 is 五号 10.5 pt, 24 is 小四 12 pt, none at all is 10 pt',
    pkg: {
      body:
        paragraph('', run(text, '<w:sz w:val="21"/>')) +
        paragraph('', run(text, '<w:sz w:val="24"/>')) +
        paragraph('', run(text)),
    },
    expect: (d) => expect([0, 1, 2].map((n) => propsOf(d, n).sizePt)).toEqual([10.5, 12, 10]),
  },
  {
    name: 'the paragraph mark run properties are not the text properties',
    pkg: {
      body: paragraph('<w:rPr><w:sz w:val="44"/><w:b/><w:rFonts w:eastAsia="黑体"/></w:rPr>', run(text)),
      styles: normal('<w:sz w:val="24"/><w:rFonts w:eastAsia="宋体"/>'),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ sizePt: 12, bold: false, eastAsiaFont: '宋体' }),
  },
  {
    name: 'firstLineChars comes before firstLine; 0 characters leaves the twips; hanging is negative',
    pkg: {
      body:
        paragraph('<w:ind w:firstLineChars="200" w:firstLine="420"/>', run(text)) +
        paragraph('<w:ind w:firstLine="480"/>', run(text)) +
        paragraph('<w:ind w:firstLineChars="0" w:firstLine="420"/>', run(text)) +
        paragraph('<w:ind w:left="420" w:hanging="420"/>', run(text)),
    },
    expect: (d) => {
      expect(propsOf(d, 0)).toMatchObject({ firstLineChars: 2, firstLinePt: null });
      expect(propsOf(d, 1)).toMatchObject({ firstLineChars: null, firstLinePt: 24 });
      expect(propsOf(d, 2)).toMatchObject({ firstLineChars: null, firstLinePt: 21 });
      expect(propsOf(d, 3)).toMatchObject({ firstLineChars: null, firstLinePt: -21, leftIndentPt: 21 });
    },
  },
  {
    name: 'a direct first-line indent in twips replaces the style indent in characters',
    pkg: {
      body: paragraph('<w:pStyle w:val="Body"/><w:ind w:firstLine="0"/>', run(text)),
      styles: normal() + style('paragraph', 'Body', 'body', 'Normal', '', '<w:ind w:firstLineChars="200"/>'),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ firstLineChars: null, firstLinePt: 0 }),
  },
  {
    name: 'lineRule auto is a multiple of a line, exact and atLeast are points',
    pkg: {
      body:
        paragraph('<w:spacing w:line="360" w:lineRule="auto"/>', run(text)) +
        paragraph('<w:spacing w:line="400" w:lineRule="exact"/>', run(text)) +
        paragraph('<w:spacing w:line="240" w:lineRule="atLeast"/>', run(text)) +
        paragraph('<w:spacing w:line="300"/>', run(text)),
    },
    expect: (d) =>
      expect([0, 1, 2, 3].map((n) => propsOf(d, n).line)).toEqual([
        { rule: 'auto', value: 1.5 },
        { rule: 'exact', value: 20 },
        { rule: 'atLeast', value: 12 },
        { rule: 'auto', value: 1.25 },
      ]),
  },
  {
    name: 'beforeLines and afterLines are given beside the points they take precedence over',
    pkg: {
      body:
        paragraph('<w:spacing w:before="156" w:beforeLines="50" w:after="240"/>', run(text)) +
        paragraph('<w:spacing w:before="240"/>', run(text)),
    },
    expect: (d) => {
      expect(propsOf(d, 0)).toMatchObject({ beforePt: 7.8, beforeLines: 0.5, afterPt: 12, afterLines: null });
      expect(propsOf(d, 1)).toMatchObject({ beforePt: 12, beforeLines: null });
    },
  },
  {
    name: 'numbering comes through the style; numId 0 switches it off; a numId with no definition shows none',
    pkg: {
      body:
        paragraph('<w:pStyle w:val="List"/>', run(text)) +
        paragraph('<w:pStyle w:val="List"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="0"/></w:numPr>', run(text)) +
        paragraph('<w:numPr><w:numId w:val="9"/></w:numPr>', run(text)) +
        paragraph('', run(text)),
      styles:
        normal() +
        style('paragraph', 'List', 'List Paragraph', 'Normal', '', '<w:numPr><w:numId w:val="3"/></w:numPr>'),
      numIds: [3],
    },
    expect: (d) => expect(d.paragraphs.map((p) => p.numbered)).toEqual([true, false, false, false]),
  },
  {
    name: 'the style id is reported, not the localised name, with the outline level of its chain',
    pkg: {
      body:
        paragraph('<w:pStyle w:val="1"/>', run('第一章 绪论')) +
        paragraph('<w:pStyle w:val="a3"/>', run('1.1 研究背景')) +
        paragraph('<w:pStyle w:val="missing"/>', run(text)) +
        paragraph('', run(text)),
      styles:
        `<w:style w:type="paragraph" w:default="1" w:styleId="a"><w:name w:val="Normal"/></w:style>` +
        style('paragraph', '1', 'heading 1', 'a', '', '<w:outlineLvl w:val="0"/>') +
        style('paragraph', 'a3', '标题 2', '1', '', '<w:outlineLvl w:val="1"/>'),
    },
    expect: (d) =>
      expect(d.paragraphs.map(({ style, styleName, outline }) => ({ style, styleName, outline }))).toEqual([
        { style: '1', styleName: 'heading 1', outline: 0 },
        { style: 'a3', styleName: '标题 2', outline: 1 },
        { style: 'a', styleName: 'Normal', outline: null },
        { style: 'a', styleName: 'Normal', outline: null },
      ]),
  },
  {
    name: 'a caption is marked by a style based on Caption, however deep, or by a SEQ field, not by its text',
    pkg: {
      body:
        paragraph('<w:pStyle w:val="a0"/>', run('示例图片')) +
        paragraph('<w:pStyle w:val="af"/>', run('示例表格')) +
        paragraph(
          '',
          run('如下'),
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> SEQ 表 \\* ARABIC </w:instrText></w:r>' +
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          run('1'),
          '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
        ) +
        paragraph('', run('图 1-1 写在正文样式里的图题')) +
        paragraph('<w:pStyle w:val="a5"/>', run(text)),
      styles:
        normal() +
        style('paragraph', 'a4', 'caption', 'Normal') +
        style('paragraph', 'a0', '图片标签', 'a4') +
        style('paragraph', 'a1', '题注样式', 'a0') +
        style('paragraph', 'af', '表格标签', 'a1') +
        style('paragraph', 'a5', 'Body Caption Text', 'Normal'),
    },
    expect: (d) => expect(d.paragraphs.map((p) => p.caption ?? false)).toEqual([true, true, true, false, false]),
  },
  {
    name: 'TOC, SEQ, REF and PAGEREF fields are counted, instructions split over runs included',
    pkg: {
      body:
        paragraph(
          '',
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> TO</w:instrText></w:r>' +
            '<w:r><w:instrText xml:space="preserve">C \\o "1-3" \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          run('第一章 绪论'),
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGEREF _Toc1 \\h </w:instrText></w:r>' +
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          run('1'),
          '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
        ) +
        paragraph('', '<w:r><w:fldChar w:fldCharType="end"/></w:r>', run('正文')) +
        paragraph(
          '',
          run('图 '),
          `<w:fldSimple w:instr=" SEQ 图 \\* ARABIC ">${run('1')}</w:fldSimple>`,
          run(' 模型'),
        ) +
        paragraph(
          '',
          run('见'),
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> REF _Ref12 \\h </w:instrText></w:r>' +
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          run('图 1'),
          '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
        ),
    },
    expect: (d) => expect(d.fields).toEqual({ toc: 1, seq: 1, ref: 1, pageRef: 1 }),
  },
  {
    name: 'each section reports its own page size and margins in millimetres from its first paragraph',
    pkg: {
      body:
        paragraph('', run('封面')) +
        paragraph(
          '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr>',
          run('声明'),
        ) +
        paragraph('', run(text)) +
        '<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="-1134" w:right="1418" w:bottom="1134" w:left="1418" w:header="567" w:footer="567" w:gutter="567"/>' +
        '<w:docGrid w:type="lines" w:linePitch="312"/></w:sectPr>',
    },
    expect: (d) =>
      expect(d.sections).toEqual([
        expect.objectContaining({
          first: 0,
          pageWidthMm: 210,
          pageHeightMm: 297,
          marginsMm: { top: 25.4, bottom: 25.4, left: 31.8, right: 31.8, header: 15, footer: 17.5, gutter: 0 },
          gridLinePitchPt: null,
        }),
        expect.objectContaining({
          first: 2,
          pageWidthMm: 297,
          pageHeightMm: 210,
          marginsMm: { top: 20, bottom: 20, left: 25, right: 25, header: 10, footer: 10, gutter: 10 },
          gridLinePitchPt: 15.6,
        }),
      ]),
  },
  {
    name: 'header and footer text, page number format and start, inherited by a section that names none',
    pkg: {
      body:
        paragraph(
          '<w:sectPr><w:headerReference w:type="default" r:id="hdr1"/><w:headerReference w:type="first" r:id="hdr2"/>' +
            '<w:footerReference w:type="default" r:id="ftr1"/><w:pgNumType w:fmt="upperRoman" w:start="1"/><w:titlePg/></w:sectPr>',
          run('摘要'),
        ) +
        paragraph('', run(text)) +
        '<w:sectPr><w:pgNumType w:start="1"/></w:sectPr>',
      headers: {
        hdr1: paragraph('', run('XX大学硕士学位论文')),
        hdr2: paragraph('', run('')),
      },
      footers: {
        ftr1: paragraph(
          '<w:jc w:val="center"/>',
          run('第 '),
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> PAGE \\* MERGEFORMAT </w:instrText></w:r>' +
            '<w:r><w:fldChar w:fldCharType="separate"/></w:r>',
          run('1'),
          '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
          run(' 页'),
        ),
      },
      settings: '<w:evenAndOddHeaders/>',
    },
    expect: (d) => {
      expect(d.sections).toEqual([
        expect.objectContaining({
          first: 0,
          header: 'XX大学硕士学位论文',
          headerFirst: '',
          footer: '第 1 页',
          pageNumberFormat: 'upperRoman',
          pageNumberStart: 1,
          titlePage: true,
          evenAndOddHeaders: true,
        }),
        expect.objectContaining({
          first: 1,
          header: 'XX大学硕士学位论文',
          pageNumberFormat: 'decimal',
          pageNumberStart: 1,
          titlePage: false,
        }),
      ]);
      expect(d.sections[0]).not.toHaveProperty('headerEven');
    },
  },
  {
    name: 'no page number format when no header or footer holds a PAGE field',
    pkg: {
      body:
        paragraph('', run(text)) +
        '<w:sectPr><w:footerReference w:type="default" r:id="ftr1"/><w:pgNumType w:fmt="lowerRoman"/></w:sectPr>',
      footers: { ftr1: paragraph('', run('内部资料')) },
    },
    expect: (d) => expect(d.sections[0]).toMatchObject({ footer: '内部资料', pageNumberFormat: null }),
  },
  {
    name: 'a run of direct formatting inside a correct paragraph is listed with its text; alike neighbours join',
    pkg: {
      body: paragraph(
        '',
        run('本研究采用问卷调查法收集数据，样本来自', '<w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/>'),
        run('Calibri', '<w:rFonts w:eastAsia="宋体" w:ascii="Calibri"/><w:sz w:val="21"/>'),
        run(' text', '<w:rFonts w:eastAsia="宋体" w:ascii="Calibri"/><w:sz w:val="21"/>'),
        run('三所高校的本科生，共回收有效问卷。', '<w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/>'),
        run('   ', '<w:sz w:val="48"/>'),
      ),
    },
    expect: (d) => {
      expect(propsOf(d)).toMatchObject({ eastAsiaFont: '宋体', sizePt: 12 });
      expect(d.paragraphs[0].runs).toEqual([{ text: 'Calibri text', p: expect.any(Number) }]);
      expect(d.props[d.paragraphs[0].runs[0].p]).toMatchObject({ asciiFont: 'Calibri', sizePt: 10.5 });
    },
  },
  {
    name: 'a tracked change of formatting reports the properties shown, not the old ones',
    pkg: {
      body: paragraph(
        '<w:jc w:val="center"/><w:pPrChange w:id="1" w:author="a"><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange>',
        run(
          text,
          '<w:sz w:val="24"/><w:rPrChange w:id="2" w:author="a"><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:rPrChange>',
        ),
      ),
    },
    expect: (d) => expect(propsOf(d)).toMatchObject({ align: 'center', sizePt: 12, bold: false }),
  },
  {
    name: 'alignment names: start and end are left and right',
    pkg: {
      body:
        paragraph('<w:jc w:val="start"/>', run(text)) +
        paragraph('<w:jc w:val="end"/>', run(text)) +
        paragraph('<w:jc w:val="distribute"/>', run(text)),
    },
    expect: (d) => expect([0, 1, 2].map((n) => propsOf(d, n).align)).toEqual(['left', 'right', 'distribute']),
  },
];

describe('the formatting digest reads what Word shows', () => {
  it.each(traps.map((t) => [t.name, t] as const))('%s', async (_, trap) => {
    trap.expect(await digestOf(trap.pkg));
  });

  it('has one entry per paragraph sent, same i, empty paragraphs left out', async () => {
    const bytes = await formatPackage({ body: paragraph('', run('一')) + '<w:p/>' + paragraph('', run('二')) });
    const result = await analyzeDocx({ name: 'a.docx', size: bytes.byteLength, read: async () => bytes });
    if (!result.ok) throw new Error(result.message);
    expect(result.value.format!.paragraphs.map((p) => p.i)).toEqual(result.value.paragraphs.map((p) => p.i));
    expect(result.value.format!.paragraphs.map((p) => p.i)).toEqual([0, 2]);
  });
});

describe('a formatting part that cannot be trusted', () => {
  const body = paragraph('', run('第一章 绪论')) + paragraph('', run(text));
  const many = (n: number) =>
    Array.from({ length: n }, (_, k) => `<w:style w:type="paragraph" w:styleId="s${k}"/>`).join('');
  const withStyles = (styles: string) => formatPackage({ body, styles });
  it.each<[string, () => Promise<Uint8Array>]>([
    ['styles that are not well-formed', () => withStyles('<w:style w:styleId="a">')],
    [
      'styles declaring a document type',
      () =>
        docx(documentXml(body), {
          extra: { 'word/styles.xml': `<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]><w:styles xmlns:w="${W}"/>` },
        }),
    ],
    ['more styles than any template holds', () => withStyles(many(25_000))],
    ['styles that inflate past the part limit', () => withStyles(many(120_000))],
  ])('leaves the analysis whole and without a digest: %s', async (_, build) => {
    const bytes = await build();
    const result = await analyzeDocx({ name: 'a.docx', size: bytes.byteLength, read: async () => bytes });
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.value.format).toBeUndefined();
    expect(result.value.paragraphs.map((p) => p.text)).toEqual(['第一章 绪论', text]);
  });

  it('ignores a header relationship that points out of the package', async () => {
    const bytes = await formatPackage({
      body: paragraph('', run(text)) + '<w:sectPr><w:headerReference w:type="default" r:id="up"/></w:sectPr>',
      headers: {},
    });
    const JSZip = (await import('jszip')).default;
    const zip = await JSZip.loadAsync(bytes);
    zip.file(
      'word/_rels/document.xml.rels',
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="up" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="../../../etc/passwd"/></Relationships>',
    );
    const hostile = await zip.generateAsync({ type: 'uint8array' });
    const result = await analyzeDocx({ name: 'a.docx', size: hostile.byteLength, read: async () => hostile });
    expect(result.ok && result.value.format?.sections[0].header).toBe('');
  });

  it('is not resolved when the caller asks for the text alone', async () => {
    const bytes = await formatPackage({ body, styles: normal('<w:sz w:val="24"/>') });
    const result = await analyzeDocx(
      { name: 'a.docx', size: bytes.byteLength, read: async () => bytes },
      { format: false },
    );
    expect(result.ok && result.value.format).toBeUndefined();
  });
});
