import { describe, expect, it } from 'vitest';
import type { FormatProps } from '../records/docTypes';
import type { TemplateReading } from '../records/templateFormat';
import { formatPackByName, formatPackChoices } from '../records/options';
import { rememberFormatPack, savedFormatPacks } from '../records/schoolFormatPacks';
import {
  buildPack,
  fieldProblem,
  indentWords,
  lineWords,
  nextVersion,
  packIdFor,
  parseIndent,
  parseLine,
  parseSize,
  parseSpacing,
  proposePack,
  sha256Hex,
  sizeWords,
  spacingWords,
} from './templatePack';

const today = new Date('2026-12-17T09:00:00Z');

const props = (over: Partial<FormatProps> = {}): FormatProps => ({
  eastAsiaFont: '宋体',
  asciiFont: 'Times New Roman',
  sizePt: 12,
  bold: false,
  italic: false,
  align: 'both',
  firstLineChars: null,
  firstLinePt: 24,
  leftIndentPt: 0,
  line: { rule: 'auto', value: 1.5 },
  beforePt: 0,
  afterPt: 0,
  beforeLines: null,
  afterLines: null,
  ...over,
});

const reading: TemplateReading = {
  fileName: '东南大学硕士学位论文模板.dotx',
  title: '学校代码： 10286',
  roles: {
    body: { styles: ['论文正文'], examples: 40, props: props(), uneven: { align: 1 } },
    chapter: {
      styles: ['heading 1'],
      examples: 8,
      props: props({ eastAsiaFont: '黑体', sizePt: 16, bold: true, align: 'center', firstLinePt: 0, beforePt: 8 }),
      uneven: {},
    },
    heading4: { styles: ['heading 4'], examples: 0, props: props({ sizePt: 14, bold: true }), uneven: {} },
    caption: {
      styles: ['图片标签', '表格标签'],
      examples: 12,
      props: props({
        sizePt: 10.5,
        align: 'center',
        firstLinePt: 0,
        line: { rule: 'exact', value: 20 },
        afterPt: 3.9,
        afterLines: 0.25,
      }),
      uneven: {},
    },
  },
  page: {
    widthMm: 210,
    heightMm: 297,
    margins: { top: 25, bottom: 25, left: 30, right: 25 },
    differing: 2,
    headers: ['东南大学硕士学位论文'],
  },
};

describe('values in a student’s words and back', () => {
  it.each<[number, string]>([
    [12, '小四'],
    [10.5, '五号'],
    [16, '三号'],
    [15, '小三'],
    [11, '11 磅'],
    [13.5, '13.5 磅'],
  ])('size %s pt reads "%s" and parses back', (pt, words) => {
    expect(sizeWords(pt)).toBe(words);
    expect(parseSize(words)).toBe(pt);
  });

  it.each<[string, number | null]>([
    ['小四号', 12],
    ['五号', 10.5],
    ['11pt', 11],
    ['12', 12],
    ['大四', null],
    ['12 厘米', null],
  ])('size "%s" parses to %s', (words, pt) => expect(parseSize(words)).toBe(pt));

  it.each<[FormatProps['line'], string]>([
    [{ rule: 'auto', value: 1 }, '单倍行距'],
    [{ rule: 'auto', value: 1.5 }, '1.5 倍行距'],
    [{ rule: 'auto', value: 2 }, '2 倍行距'],
    [{ rule: 'exact', value: 20 }, '固定值 20 磅'],
    [{ rule: 'atLeast', value: 12 }, '最小值 12 磅'],
  ])('line spacing %o reads "%s" and parses back', (line, words) => {
    expect(lineWords(line)).toBe(words);
    expect(parseLine(words)).toEqual(line);
  });

  it.each<[string, FormatProps['line'] | null]>([
    ['双倍行距', { rule: 'auto', value: 2 }],
    ['多倍行距 1.25', { rule: 'auto', value: 1.25 }],
    ['固定值20磅', { rule: 'exact', value: 20 }],
    ['20 磅', null],
    ['很宽', null],
  ])('line spacing "%s" parses to %o', (words, line) => expect(parseLine(words)).toEqual(line));

  it.each<[string, number | null, number | null]>([
    ['首行缩进 2 字符', 12, 2],
    ['2 字符', 12, 2],
    ['无首行缩进', 12, 0],
    ['悬挂缩进 2 字符', 12, -2],
    ['24 磅', 12, 2],
    ['21 磅', 10.5, 2],
    ['缩进一点', 12, null],
  ])('indent "%s" at %s pt is %s characters', (words, size, chars) => expect(parseIndent(words, size)).toBe(chars));

  it('writes indents and spacing as the service words them', () => {
    expect(indentWords(2)).toBe('首行缩进 2 字符');
    expect(indentWords(0)).toBe('无首行缩进');
    expect(spacingWords(0, null)).toBe('0');
    expect(spacingWords(3.9, 0.25)).toBe('0.25 行');
    expect(parseSpacing('0.5 行')).toEqual({ lines: 0.5 });
    expect(parseSpacing('6磅')).toEqual({ pt: 6 });
    expect(parseSpacing('-6')).toBeNull();
  });
});

describe('the pack proposed from a template', () => {
  const proposal = proposePack(reading, today);

  it('has one row per role, the roles the template does not show listed as not covered and left out', () => {
    const covered = proposal.rows.filter((r) => r.covered).map((r) => r.key);
    expect(covered).toEqual(['body', 'chapter', 'heading4', 'caption']);
    const missing = proposal.rows.find((r) => r.key === 'reference')!;
    expect(missing).toMatchObject({ covered: false, include: false, source: '模板中没有这一类段落或样式' });
    expect(Object.values(missing.fields).every((v) => v === '')).toBe(true);
  });

  it('shows each row in 字号 names and line-spacing words, with where it came from', () => {
    const chapter = proposal.rows.find((r) => r.key === 'chapter')!;
    expect(chapter.fields).toEqual({
      eastAsiaFont: '黑体',
      asciiFont: 'Times New Roman',
      size: '三号',
      bold: '加粗',
      align: '居中',
      firstLine: '无首行缩进',
      line: '1.5 倍行距',
      before: '8 磅',
      after: '0',
    });
    expect(chapter.source).toBe('样式「heading 1」，模板中 8 段');
    const body = proposal.rows.find((r) => r.key === 'body')!;
    expect(body.fields).toMatchObject({ size: '小四', firstLine: '首行缩进 2 字符', line: '1.5 倍行距' });
    // The template's own paragraphs set the alignment two ways: left for the user, not checked.
    expect(body.uneven).toEqual({ align: 1 });
    expect(body.fields.align).toBe('');
    expect(proposal.rows.find((r) => r.key === 'caption')!.fields).toMatchObject({
      line: '固定值 20 磅',
      after: '0.25 行',
    });
  });

  it('reads the school from the file name, the paper by name, and notes sections set otherwise', () => {
    expect(proposal).toMatchObject({ school: '东南大学', regulation: '东南大学学位论文格式', year: '2026' });
    expect(proposal.page).toEqual({
      paper: 'A4',
      top: '25',
      bottom: '25',
      left: '30',
      right: '25',
      header: '东南大学硕士学位论文',
    });
    expect(proposal.pageNote).toContain('2 节');
  });

  it('builds a format pack the review service reads: one formats/<id>.json, clauses, values in its units', () => {
    const built = buildPack(proposal, '1.0.0', today);
    if (!built.ok) throw new Error(built.message);
    const pack = JSON.parse(new TextDecoder().decode(built.value.bytes));
    expect(pack).toMatchObject({ kind: 'format', id: built.value.id, version: '1.0.0', name: '东南大学学位论文格式' });
    expect(pack.releasedAt).toBe('2026-12-17');
    expect(Object.keys(pack.files)).toEqual([`formats/${built.value.id}.json`]);
    const file = pack.files[`formats/${built.value.id}.json`];
    expect(file).toMatchObject({ school: '东南大学', regulation: '东南大学学位论文格式', year: '2026' });
    expect(file.page).toEqual({
      paper: { widthMm: 210, heightMm: 297, clause: '模板页面设置' },
      margins: { top: 25, bottom: 25, left: 30, right: 25, clause: '模板页面设置' },
      header: { text: '东南大学硕士学位论文', clause: '模板页面设置' },
    });
    // The fourth heading level is a role of its own; roles not covered stay out.
    expect(Object.keys(file.roles).sort()).toEqual(['body', 'caption', 'chapter', 'heading4']);
    expect(file.roles.chapter).toEqual({
      clause: '模板样式「heading 1」',
      eastAsiaFont: '黑体',
      asciiFont: 'Times New Roman',
      sizePt: 16,
      bold: true,
      align: 'center',
      firstLineChars: 0,
      line: { rule: 'auto', value: 1.5 },
      beforePt: 8,
      afterPt: 0,
    });
    expect(file.roles.caption).toMatchObject({ line: { rule: 'exact', value: 20 }, afterLines: 0.25 });
    expect(file.roles.caption.afterPt).toBeUndefined();
    expect(built.value.fileName).toBe(`${built.value.id}-1.0.0.json`);
    expect(built.value.id).toMatch(/^format-school-[0-9a-f]{8}$/);
  });

  it('takes edits: a filled-in row goes in, an emptied field is not checked', () => {
    const edited = {
      ...proposal,
      rows: proposal.rows.map((row) =>
        row.key === 'reference'
          ? { ...row, include: true, fields: { ...row.fields, size: '五号', line: '单倍行距' } }
          : row.key === 'body'
            ? { ...row, fields: { ...row.fields, asciiFont: '', size: '12 磅' } }
            : row,
      ),
    };
    const built = buildPack(edited, '1.0.1', today);
    if (!built.ok) throw new Error(built.message);
    const file = Object.values(JSON.parse(new TextDecoder().decode(built.value.bytes)).files)[0] as {
      roles: Record<string, Record<string, unknown>>;
    };
    expect(file.roles.reference).toEqual({
      clause: '模板中的参考文献条目',
      sizePt: 10.5,
      line: { rule: 'auto', value: 1 },
    });
    expect(file.roles.body.asciiFont).toBeUndefined();
    expect(file.roles.body.sizePt).toBe(12);
  });

  it.each<[string, string, unknown]>([
    ['one header text', '东南大学硕士学位论文', { text: '东南大学硕士学位论文', clause: '模板页面设置' }],
    [
      'a header per degree, either passing',
      '东南大学硕士学位论文；东南大学博士学位论文 ;',
      { text: ['东南大学硕士学位论文', '东南大学博士学位论文'], clause: '模板页面设置' },
    ],
    ['no header text, so no header rule', ' ', undefined],
  ])('writes %s into the page setup', (_, header, expected) => {
    const built = buildPack({ ...proposal, page: { ...proposal.page, header } }, '1.0.2', today);
    if (!built.ok) throw new Error(built.message);
    const file = Object.values(JSON.parse(new TextDecoder().decode(built.value.bytes)).files)[0] as {
      page: Record<string, unknown>;
    };
    expect(file.page.header).toEqual(expected);
  });

  it.each<[string, (p: ReturnType<typeof proposePack>) => ReturnType<typeof proposePack>, string]>([
    ['no school', (p) => ({ ...p, school: ' ' }), '请填写学校名称'],
    ['no year', (p) => ({ ...p, year: '' }), '请填写规范年份'],
    [
      'a size that is no size',
      (p) => ({
        ...p,
        rows: p.rows.map((r) => (r.key === 'body' ? { ...r, fields: { ...r.fields, size: '大四' } } : r)),
      }),
      '正文的字号「大四」无法识别',
    ],
    ['a paper that is no paper', (p) => ({ ...p, page: { ...p.page, paper: 'A9 大' } }), '纸张「A9 大」无法识别'],
    ['a margin that is no number', (p) => ({ ...p, page: { ...p.page, top: '两厘米' } }), '页边距「两厘米」无法识别'],
    ['every row left out', (p) => ({ ...p, rows: p.rows.map((r) => ({ ...r, include: false })) }), '至少要有一类段落'],
  ])('refuses to build with %s, saying what to fix', (_, change, message) => {
    const built = buildPack(change(proposal), '1.0.0', today);
    expect(built.ok).toBe(false);
    if (!built.ok) expect(built.message).toContain(message);
  });

  it('marks a field it cannot read, and only then', () => {
    expect(fieldProblem('line', '1.5 倍行距')).toBeNull();
    expect(fieldProblem('line', '一倍半')).toContain('行距应如');
    expect(fieldProblem('size', '')).toBeNull();
  });
});

describe('versions, ids and the saved list', () => {
  it.each<[string | undefined, string]>([
    [undefined, '1.0.0'],
    ['1.0.0', '1.0.1'],
    ['1.2', '1.2.1'],
    ['2.0.9', '2.0.10'],
    ['garbage', '1.0.0'],
  ])('the version after %s is %s', (held, next) => expect(nextVersion(held)).toBe(next));

  it('gives the same school and regulation the same id, and another regulation another', () => {
    expect(packIdFor('东南大学', '学位论文格式')).toBe(packIdFor(' 东南大学', '学位论文格式 '));
    expect(packIdFor('东南大学', '学位论文格式')).not.toBe(packIdFor('东南大学', '本科毕业论文格式'));
  });

  it('hashes the pack as the service checks it', async () => {
    expect(await sha256Hex(new TextEncoder().encode('abc'))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });

  it('offers a saved pack in 学校格式规范 after the shipped ones, and maps its name to its id', () => {
    const store = new Map<string, string>();
    const kv = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    };
    rememberFormatPack({ id: 'format-school-0a1b2c3d', name: '东南大学学位论文格式' }, kv);
    rememberFormatPack({ id: 'format-school-0a1b2c3d', name: '东南大学研究生学位论文格式' }, kv);
    const saved = savedFormatPacks(kv);
    expect(saved).toEqual([{ id: 'format-school-0a1b2c3d', name: '东南大学研究生学位论文格式' }]);
    expect(formatPackChoices(saved).at(-1)).toEqual(saved[0]);
    expect(formatPackByName('东南大学研究生学位论文格式', saved)).toBe('format-school-0a1b2c3d');
    expect(formatPackByName('宁夏大学学位论文格式', saved)).toBe('format-nxu');
  });

  it('reads a damaged saved list as empty', () => {
    expect(savedFormatPacks({ getItem: () => '{not json', setItem: () => undefined })).toEqual([]);
    expect(savedFormatPacks({ getItem: () => '[{"id":"../x","name":"a"}]', setItem: () => undefined })).toEqual([]);
  });
});
