/**
 * Reading a school's template for the format pack proposed from it: small templates that each show one of
 * the ways a style's value is hidden (theme fonts, defaults, a deep basedOn chain, a heading that leaves the
 * grid), and real schools' templates (fixtures/school-templates, see its PROVENANCE.md) against their
 * styles.xml read here on its own, with regular expressions.
 */
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { formatPackage, paragraph, run, type FormatPackage } from './testing/formatPackage';
import { readTemplateFormat, roleOfStyle } from './templateFormat';
import type { FormatProps } from '../records/docTypes';
import type { TemplateReading, TemplateRoleKey } from '../records/templateFormat';

async function readingOf(bytes: Uint8Array, name = 'template.dotx'): Promise<TemplateReading> {
  const result = await readTemplateFormat({ name, size: bytes.byteLength, read: async () => bytes });
  if (!result.ok) throw new Error(result.message);
  return result.value;
}

const style = (id: string, name: string, basedOn: string | null, rPr = '', pPr = '', extra = '') =>
  `<w:style w:type="paragraph" w:styleId="${id}"${extra}><w:name w:val="${name}"/>` +
  `${basedOn ? `<w:basedOn w:val="${basedOn}"/>` : ''}${pPr ? `<w:pPr>${pPr}</w:pPr>` : ''}${rPr ? `<w:rPr>${rPr}</w:rPr>` : ''}</w:style>`;
const normal = (rPr = '', pPr = '') => style('Normal', 'Normal', null, rPr, pPr, ' w:default="1"');
const heading = (n: number, rPr: string, pPr = '') =>
  style(`Heading${n}`, `heading ${n}`, 'Normal', rPr, `<w:outlineLvl w:val="${n - 1}"/>${pPr}`);
const sentence = '本章说明研究的背景、问题与方法，并交代资料来源和全文的结构安排。';
/** A template's usual skeleton: a chapter heading, a section heading, body text. */
const skeleton = (bodyStyle = '') =>
  paragraph('<w:pStyle w:val="Heading1"/>', run('第一章 绪论')) +
  paragraph('<w:pStyle w:val="Heading2"/>', run('1.1 研究背景')) +
  paragraph(bodyStyle ? `<w:pStyle w:val="${bodyStyle}"/>` : '', run(sentence)) +
  paragraph(bodyStyle ? `<w:pStyle w:val="${bodyStyle}"/>` : '', run(sentence));

interface Case {
  name: string;
  pkg: FormatPackage;
  rows: Partial<Record<TemplateRoleKey, Partial<FormatProps>>>;
  /** Roles that must come from a style alone (no paragraph of the template shows them). */
  definedOnly?: TemplateRoleKey[];
}

const cases: Case[] = [
  {
    name: 'theme fonts resolve through the theme: minor for body text, major for headings, Latin and East Asian apart',
    pkg: {
      body: skeleton(),
      defaults: '<w:rPr><w:sz w:val="24"/></w:rPr>',
      styles:
        normal('<w:rFonts w:asciiTheme="minorHAnsi" w:eastAsiaTheme="minorEastAsia"/>') +
        heading(1, '<w:rFonts w:asciiTheme="majorHAnsi" w:eastAsiaTheme="majorEastAsia"/><w:b/><w:sz w:val="32"/>') +
        heading(2, '<w:rFonts w:eastAsiaTheme="majorEastAsia"/><w:sz w:val="28"/>'),
      theme: {
        minor: { latin: 'Times New Roman', ea: '', hans: '宋体' },
        major: { latin: 'Arial', ea: '', hans: '黑体' },
      },
    },
    rows: {
      body: { eastAsiaFont: '宋体', asciiFont: 'Times New Roman', sizePt: 12 },
      chapter: { eastAsiaFont: '黑体', asciiFont: 'Arial', sizePt: 16, bold: true },
      section: { eastAsiaFont: '黑体', asciiFont: 'Times New Roman', sizePt: 14, bold: false },
    },
  },
  {
    name: 'an East Asian font set only in the document defaults reaches every role',
    pkg: {
      body: skeleton(),
      defaults: '<w:rPr><w:rFonts w:eastAsia="仿宋_GB2312" w:ascii="Times New Roman"/><w:sz w:val="24"/></w:rPr>',
      styles: normal() + heading(1, '<w:b/><w:sz w:val="32"/>') + heading(2, '<w:b/><w:sz w:val="30"/>'),
    },
    rows: {
      body: { eastAsiaFont: '仿宋', asciiFont: 'Times New Roman', sizePt: 12, bold: false },
      chapter: { eastAsiaFont: '仿宋', sizePt: 16, bold: true },
      section: { eastAsiaFont: '仿宋', sizePt: 15, bold: true },
    },
  },
  {
    name: 'a basedOn chain three deep lays each level on the one below: bold inherited, and switched off by the deepest',
    pkg: {
      body: skeleton('ThesisBody'),
      defaults: '<w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="21"/></w:rPr>',
      styles:
        normal('', '<w:jc w:val="both"/>') +
        heading(1, '<w:b/><w:sz w:val="32"/>', '<w:jc w:val="center"/>') +
        heading(2, '<w:b/><w:sz w:val="28"/>') +
        style('BodyBase', '正文基础', 'Normal', '<w:b/>', '<w:spacing w:line="360" w:lineRule="auto"/>') +
        style('BodyIndent', '正文缩进', 'BodyBase', '', '<w:ind w:firstLineChars="200" w:firstLine="480"/>') +
        style('ThesisBody', '论文正文', 'BodyIndent', '<w:b w:val="0"/><w:sz w:val="24"/>') +
        style(
          'Caption',
          '题注',
          'BodyBase',
          '<w:sz w:val="21"/>',
          '<w:jc w:val="center"/><w:spacing w:line="240" w:lineRule="auto"/>',
        ),
    },
    rows: {
      body: { sizePt: 12, bold: false, align: 'both', firstLineChars: 2, line: { rule: 'auto', value: 1.5 } },
      chapter: { sizePt: 16, bold: true, align: 'center' },
      // Defined but not used: read from the style, with the bold of the base it shares with body text.
      caption: { sizePt: 10.5, bold: true, align: 'center', line: { rule: 'auto', value: 1 } },
    },
    definedOnly: ['caption'],
  },
  {
    name: 'a heading that leaves the document grid keeps its own exact line spacing beside body text on the grid',
    pkg: {
      body:
        skeleton() +
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1701" w:bottom="1418" w:left="1701" w:right="1418" ' +
        'w:header="851" w:footer="992" w:gutter="0"/><w:docGrid w:type="lines" w:linePitch="312"/></w:sectPr>',
      defaults: '<w:rPr><w:rFonts w:eastAsia="宋体"/><w:sz w:val="24"/></w:rPr>',
      styles:
        normal('', '<w:spacing w:line="360" w:lineRule="auto"/>') +
        heading(
          1,
          '<w:b/><w:sz w:val="30"/>',
          '<w:snapToGrid w:val="0"/><w:spacing w:line="400" w:lineRule="exact"/>',
        ) +
        heading(2, '<w:sz w:val="28"/>', '<w:snapToGrid w:val="0"/><w:spacing w:beforeLines="50" w:before="156"/>'),
    },
    rows: {
      body: { line: { rule: 'auto', value: 1.5 } },
      chapter: { sizePt: 15, line: { rule: 'exact', value: 20 } },
      section: { line: { rule: 'auto', value: 1.5 }, beforeLines: 0.5 },
    },
  },
];

describe('a template read for its format', () => {
  it.each(cases)('$name', async ({ pkg, rows, definedOnly = [] }) => {
    const reading = await readingOf(await formatPackage(pkg));
    for (const [role, want] of Object.entries(rows)) {
      expect(reading.roles[role as TemplateRoleKey]?.props, role).toMatchObject(want);
    }
    for (const role of definedOnly) expect(reading.roles[role]?.examples, role).toBe(0);
  });

  it('reads the page setup of the section the text is set on', async () => {
    const reading = await readingOf(await formatPackage(cases[3].pkg));
    expect(reading.page).toEqual({
      widthMm: 210,
      heightMm: 297,
      margins: { top: 30, bottom: 25, left: 30, right: 25 },
      differing: 0,
      headers: [],
    });
  });

  const section = (header: string | null) =>
    `<w:p><w:pPr><w:sectPr>${header ? `<w:headerReference w:type="default" r:id="${header}"/>` : ''}` +
    '<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1701" w:bottom="1418" w:left="1701" w:right="1418"/>' +
    '</w:sectPr></w:pPr></w:p>';
  const headerPart = (text: string) => `<w:p><w:r><w:t>${text}</w:t></w:r></w:p>`;
  const cover = paragraph('', run('东南大学硕士学位论文封面'));
  it.each<[string, string, Record<string, string>, string[]]>([
    [
      'the header of the thesis proper, not the cover section without one',
      cover + section(null) + skeleton() + section('rIdH1'),
      { rIdH1: headerPart('东南大学硕士学位论文') },
      ['东南大学硕士学位论文'],
    ],
    [
      'two chapters with two header texts, each once',
      skeleton() + section('rIdH1') + skeleton() + section('rIdH2') + skeleton() + section('rIdH1'),
      { rIdH1: headerPart('东南大学硕士学位论文'), rIdH2: headerPart('东南大学博士学位论文') },
      ['东南大学硕士学位论文', '东南大学博士学位论文'],
    ],
    ['none when the thesis proper has no header', skeleton() + section(null), {}, []],
    [
      'none when the header follows the chapter',
      skeleton() + section('rIdH1') + skeleton() + section('rIdH2') + skeleton() + section('rIdH3'),
      { rIdH1: headerPart('第一章 绪论'), rIdH2: headerPart('第二章 方法'), rIdH3: headerPart('第三章 结果') },
      [],
    ],
  ])('proposes as header text %s', async (_, body, headers, expected) => {
    const reading = await readingOf(
      await formatPackage({ body, styles: normal() + heading(1, '<w:b/>') + heading(2, '<w:b/>'), headers }),
    );
    expect(reading.page?.headers).toEqual(expected);
  });

  it('lists no role the template neither styles nor shows', async () => {
    const reading = await readingOf(await formatPackage(cases[0].pkg));
    expect(Object.keys(reading.roles).sort()).toEqual(['body', 'chapter', 'section']);
  });

  it('takes a role from the paragraphs most of the template shows, and says how many differ', async () => {
    const reading = await readingOf(
      await formatPackage({
        body:
          skeleton() +
          paragraph('', run(sentence)) +
          paragraph('<w:jc w:val="center"/>', run(sentence, '<w:sz w:val="28"/>')),
        defaults: '<w:rPr><w:sz w:val="24"/></w:rPr>',
        styles: normal('', '<w:jc w:val="both"/>') + heading(1, '<w:b/>') + heading(2, '<w:b/>'),
      }),
    );
    expect(reading.roles.body).toMatchObject({ examples: 4, props: { sizePt: 12, align: 'both' } });
    expect(reading.roles.body!.uneven).toEqual({ sizePt: 1, align: 1 });
  });

  it('leaves list items Word numbers and centred labels out of the body row', async () => {
    const reading = await readingOf(
      await formatPackage({
        body:
          skeleton() +
          paragraph(
            '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="3"/></w:numPr><w:ind w:firstLine="0"/>',
            run(sentence),
          ) +
          paragraph('<w:jc w:val="center"/>', run('用于摘要、致谢、参考文献等不需要编号的标题', '<w:sz w:val="18"/>')),
        defaults: '<w:rPr><w:sz w:val="24"/></w:rPr>',
        styles: normal('', '<w:ind w:firstLineChars="200"/>') + heading(1, '<w:b/>') + heading(2, '<w:b/>'),
        numIds: [3],
      }),
    );
    expect(reading.roles.body).toMatchObject({ examples: 2, props: { sizePt: 12, firstLineChars: 2 } });
    expect(reading.roles.body!.uneven).toEqual({});
  });

  it.each<[string, string, TemplateRoleKey | null]>([
    ['Heading1', 'heading 1', 'chapter'],
    ['1', '标题 1', 'chapter'],
    ['a3', '标题 3', 'subsection'],
    ['4', 'heading 4', 'heading4'],
    ['Caption', 'caption', 'caption'],
    ['a5', '题注', 'caption'],
    ['a0', '图片标签', 'caption'],
    ['a1', '表格标签', 'caption'],
    ['TOC1', 'toc 1', 'toc'],
    ['TOCHeading', 'TOC Heading', null],
    ['Bibliography', 'Bibliography', 'reference'],
    ['af2', '论文表格', 'tableText'],
    ['a9', '关键词', 'keywords'],
    ['Normal', 'Normal', null],
  ])('tells a style %s named "%s" as %s', (id, name, role) => {
    expect(roleOfStyle(id, name)).toBe(role);
  });

  it('accepts a .dotx template by its name and its template content type', async () => {
    const zip = await JSZip.loadAsync(readFileSync(join(fixtures, 'seu-thesis.docx')));
    const types = (await zip.file('[Content_Types].xml')!.async('string')).replace(
      'wordprocessingml.document.main+xml',
      'wordprocessingml.template.main+xml',
    );
    expect(types).toContain('template.main+xml');
    zip.file('[Content_Types].xml', types);
    const dotx = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
    const reading = await readingOf(dotx, 'SEU 模板.dotx');
    expect(reading.roles.body?.props.sizePt).toBe(12);
  });
});

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'fixtures', 'school-templates');

/**
 * A style's own values, read straight from styles.xml: its basedOn chain root first, over the document
 * defaults; fonts through the theme's Hans or ea font. Only what these templates use is read.
 */
function styleValues(files: Record<string, string>, styleId: string) {
  const styles = files['word/styles.xml'];
  const theme = files['word/theme/theme1.xml'] ?? '';
  const themeEa = (which: 'major' | 'minor') => {
    const block = new RegExp(`<a:${which}Font>([\\s\\S]*?)</a:${which}Font>`).exec(theme)?.[1] ?? '';
    const ea = /<a:ea typeface="([^"]*)"/.exec(block)?.[1];
    return ea || /<a:font script="Hans" typeface="([^"]*)"/.exec(block)?.[1] || null;
  };
  const defaults = /<w:rPrDefault>([\s\S]*?)<\/w:rPrDefault>/.exec(styles)?.[1] ?? '';
  const chain: string[] = [];
  for (let id: string | null = styleId; id;) {
    const body: string | undefined = new RegExp(`<w:style [^>]*w:styleId="${id}"[^>]*>([\\s\\S]*?)</w:style>`).exec(
      styles,
    )?.[1];
    if (!body) break;
    chain.unshift(body);
    id = /<w:basedOn w:val="([^"]+)"/.exec(body)?.[1] ?? null;
  }
  const out: { sizePt?: number; eastAsiaFont?: string | null; bold: boolean; jc?: string; line?: number } = {
    bold: false,
  };
  for (const level of [defaults, ...chain]) {
    const sz = /<w:sz w:val="(\d+)"/.exec(level);
    if (sz) out.sizePt = Number(sz[1]) / 2;
    const fonts = /<w:rFonts [^>]*>/.exec(level)?.[0] ?? '';
    const eaTheme = /w:eastAsiaTheme="(major|minor)/.exec(fonts);
    const ea = /w:eastAsia="([^"]+)"/.exec(fonts);
    if (eaTheme) out.eastAsiaFont = themeEa(eaTheme[1] as 'major' | 'minor');
    else if (ea) out.eastAsiaFont = ea[1];
    if (/<w:b\/>|<w:b w:val="(?:1|true|on)"\/>/.test(level) && level !== defaults) out.bold = !out.bold;
    const jc = /<w:pPr>[\s\S]*?<w:jc w:val="(\w+)"/.exec(level);
    if (jc) out.jc = jc[1];
    const line = /<w:spacing [^>]*w:line="(\d+)" w:lineRule="auto"/.exec(level);
    if (line) out.line = Number(line[1]) / 240;
  }
  return out;
}

/** The package's XML parts as text. */
async function partsOf(bytes: Uint8Array): Promise<Record<string, string>> {
  const zip = await JSZip.loadAsync(bytes);
  const out: Record<string, string> = {};
  for (const name of Object.keys(zip.files))
    if (name.endsWith('.xml')) out[name] = await zip.file(name)!.async('string');
  return out;
}

/** Names Word writes for the same face, as the app folds them. */
const face = (name: string | null | undefined) =>
  ({ SimSun: '宋体', 'Songti SC': '宋体', SimHei: '黑体' })[name ?? ''] ?? name ?? null;

const real: [string, Partial<Record<TemplateRoleKey, string>>][] = [
  // 东南大学: 论文正文 for body text, heading 1–3, 图片标签 and 表格标签 for captions, toc 1–3.
  ['seu-thesis.docx', { body: 'a3', chapter: '1', section: '2', subsection: '3', caption: 'a0', heading4: '4' }],
  // Nanyang Technological University: Normal for body text, Heading1–3 (its reference entries set their spacing by hand).
  ['ntu-eee-msc.docx', { body: 'Normal', chapter: 'Heading1', section: 'Heading2', subsection: 'Heading3' }],
];

describe('real school templates: the proposed values are what their styles hold', () => {
  it.each(real)('%s', async (file, roleStyles) => {
    const bytes = readFileSync(join(fixtures, file));
    const files = await partsOf(bytes);
    const reading = await readingOf(bytes, file);
    for (const [role, styleId] of Object.entries(roleStyles)) {
      const row = reading.roles[role as TemplateRoleKey];
      expect(row, role).toBeDefined();
      const own = styleValues(files, styleId);
      const props = row!.props;
      const uneven = row!.uneven;
      const at = `${file} ${role} (${styleId})`;
      if (!uneven.sizePt && own.sizePt !== undefined) expect(props.sizePt, at).toBe(own.sizePt);
      if (!uneven.eastAsiaFont && own.eastAsiaFont) expect(props.eastAsiaFont, at).toBe(face(own.eastAsiaFont));
      if (!uneven.bold) expect(props.bold, at).toBe(own.bold);
      if (!uneven.align && own.jc) expect(props.align, at).toBe(own.jc);
      if (!uneven.line && own.line !== undefined && props.line.rule === 'auto') {
        expect(props.line.value, at).toBeCloseTo(own.line, 2);
      }
    }
  });

  it('reads the page of each real template as its sections set it', async () => {
    const pages = await Promise.all(
      real.map(async ([file]) => (await readingOf(readFileSync(join(fixtures, file)), file)).page),
    );
    for (const [k, [file]] of real.entries()) {
      const documentXml = (await partsOf(readFileSync(join(fixtures, file))))['word/document.xml'];
      const last = [...documentXml.matchAll(/<w:sectPr[\s\S]*?<\/w:sectPr>/g)].at(-1)![0];
      const twips = (name: string) => Number(new RegExp(`w:${name}="(\\d+)"`).exec(last)![1]);
      const mm = (t: number) => Math.round((t / 1440) * 25.4 * 10) / 10;
      expect(pages[k], file).toMatchObject({
        widthMm: mm(twips('w')),
        heightMm: mm(twips('h')),
        margins: {
          top: mm(twips('top')),
          bottom: mm(twips('bottom')),
          left: mm(twips('left')),
          right: mm(twips('right')),
        },
      });
    }
  });
});
