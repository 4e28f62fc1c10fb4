/**
 * A format pack proposed from a school's Word template: one row per paragraph role with what the template
 * sets, in the words a student uses (小四, 1.5 倍行距, 固定值 20 磅, 首行缩进 2 字符), each editable; the
 * school, the regulation's name and year; and the page setup. Saved, the rows become a `kind: "format"`
 * pack the review service installs like any other, and the same file is what a school puts in its asset
 * site's packs/<id>/<version>.json for the index command to sign into its manifest.
 */
import type { FormatProps } from '../records/docTypes';
import type { Result } from '../records/result';
import type { TemplateReading, TemplateRoleKey } from '../records/templateFormat';
import { templateRoleKeys } from '../records/templateFormat';

export const roleLabels: Readonly<Record<TemplateRoleKey, string>> = {
  body: '正文',
  chapter: '一级标题',
  section: '二级标题',
  subsection: '三级标题',
  heading4: '四级标题',
  caption: '图表标题',
  tableText: '表格文字',
  toc: '目录',
  abstractHeading: '摘要标题',
  abstract: '摘要正文',
  keywords: '关键词',
  referencesHeading: '参考文献标题',
  reference: '参考文献条目',
};

/** The fields of a row, each as the student reads and writes it; an empty field is not checked. */
export interface RowFields {
  eastAsiaFont: string;
  asciiFont: string;
  size: string;
  bold: '' | '加粗' | '不加粗';
  align: string;
  firstLine: string;
  line: string;
  before: string;
  after: string;
}
export type RowField = keyof RowFields;

export const fieldLabels: Readonly<Record<RowField, string>> = {
  eastAsiaFont: '中文字体',
  asciiFont: '西文字体',
  size: '字号',
  bold: '加粗',
  align: '对齐',
  firstLine: '首行缩进',
  line: '行距',
  before: '段前',
  after: '段后',
};

export interface PackRow {
  key: TemplateRoleKey;
  label: string;
  /** Whether the template shows the role (a style or a paragraph of it). */
  covered: boolean;
  /** Whether the row goes into the pack: covered rows start in, the others out until filled. */
  include: boolean;
  /** Where the values come from ("样式「标题 1」，模板中 8 段"), or why the row is empty. */
  source: string;
  /** Fields on which the template's own paragraphs disagree, with how many differ. */
  uneven: Partial<Record<RowField, number>>;
  fields: RowFields;
}

export interface PageFields {
  paper: string;
  top: string;
  bottom: string;
  left: string;
  right: string;
  /** The header text the thesis proper carries; several are separated by "；" (any of them passes). */
  header: string;
}

export interface PackProposal {
  school: string;
  regulation: string;
  year: string;
  /** The template's file name, recorded as the pack's source. */
  templateName: string;
  rows: PackRow[];
  page: PageFields;
  /** Set when some of the template's sections use another page setup. */
  pageNote: string;
}

const SIZE_NAMES: readonly [number, string][] = [
  [42, '初号'],
  [36, '小初'],
  [26, '一号'],
  [24, '小一'],
  [22, '二号'],
  [18, '小二'],
  [16, '三号'],
  [15, '小三'],
  [14, '四号'],
  [12, '小四'],
  [10.5, '五号'],
  [9, '小五'],
  [7.5, '六号'],
  [6.5, '小六'],
  [5.5, '七号'],
  [5, '八号'],
];

/** A number without trailing zeros, at most two places. */
export function decimal(value: number): string {
  return String(Math.round(value * 100) / 100);
}

/** "小四", "五号", or "11 磅" for a size without a name. */
export function sizeWords(pt: number): string {
  return SIZE_NAMES.find(([size]) => Math.abs(size - pt) < 0.01)?.[1] ?? `${decimal(pt)} 磅`;
}

const number = (text: string) => {
  const match = /^[+-]?\d+(?:\.\d+)?/.exec(text);
  return match ? Number(match[0]) : null;
};

/** Points from "小四", "小四号", "五号", "11 磅", "11pt" or "11"; null when it says no size. */
export function parseSize(text: string): number | null {
  const t = text.replace(/\s+/g, '');
  const named = SIZE_NAMES.find(([, name]) => t === name || t === `${name}号` || `${t}号` === name);
  if (named) return named[0];
  const value = number(t);
  return value !== null && value > 0 && /^\d+(?:\.\d+)?(?:磅|pt|点)?$/i.test(t) ? value : null;
}

export type LineSpacing = FormatProps['line'];

export function lineWords(line: LineSpacing): string {
  if (line.rule === 'exact') return `固定值 ${decimal(line.value)} 磅`;
  if (line.rule === 'atLeast') return `最小值 ${decimal(line.value)} 磅`;
  if (Math.abs(line.value - 1) < 0.01) return '单倍行距';
  return `${decimal(line.value)} 倍行距`;
}

/** "单倍行距", "1.5 倍行距", "双倍行距", "多倍行距 1.25", "固定值 20 磅", "最小值 12 磅". */
export function parseLine(text: string): LineSpacing | null {
  const t = text.replace(/\s+/g, '');
  if (t === '单倍行距' || t === '单倍') return { rule: 'auto', value: 1 };
  if (t === '双倍行距' || t === '双倍') return { rule: 'auto', value: 2 };
  const exact = /^(固定值|最小值)(\d+(?:\.\d+)?)(?:磅|pt)?$/i.exec(t);
  if (exact) return { rule: exact[1] === '固定值' ? 'exact' : 'atLeast', value: Number(exact[2]) };
  const multiple = /^(?:多倍行距)?(\d+(?:\.\d+)?)(?:倍(?:行距)?)?$/.exec(t);
  if (multiple && Number(multiple[1]) > 0) return { rule: 'auto', value: Number(multiple[1]) };
  return null;
}

/** First-line indent in characters; negative is hanging. */
export function indentWords(chars: number): string {
  if (Math.abs(chars) < 0.05) return '无首行缩进';
  return chars < 0 ? `悬挂缩进 ${decimal(-chars)} 字符` : `首行缩进 ${decimal(chars)} 字符`;
}

/** "首行缩进 2 字符", "2 字符", "2", "无首行缩进", "0", "悬挂缩进 2 字符"; points are turned into characters. */
export function parseIndent(text: string, sizePt: number | null): number | null {
  const t = text.replace(/\s+/g, '');
  if (t === '无' || t === '无首行缩进' || t === '无缩进') return 0;
  const hanging = t.startsWith('悬挂');
  const rest = t.replace(/^(?:首行缩进|悬挂缩进|悬挂)/, '');
  const value = number(rest);
  if (value === null || !/^\d+(?:\.\d+)?(?:字符|字|磅|pt)?$/i.test(rest)) return null;
  const chars = /磅|pt/i.test(rest) ? value / (sizePt ?? 12) : value;
  return hanging ? -chars : chars;
}

export interface Spacing {
  pt?: number;
  lines?: number;
}

export function spacingWords(pt: number, lines: number | null): string {
  if (lines !== null) return `${decimal(lines)} 行`;
  return pt === 0 ? '0' : `${decimal(pt)} 磅`;
}

/** "0", "6 磅", "0.5 行". */
export function parseSpacing(text: string): Spacing | null {
  const t = text.replace(/\s+/g, '');
  const value = number(t);
  if (value === null || value < 0 || !/^\d+(?:\.\d+)?(?:磅|pt|行)?$/i.test(t)) return null;
  return t.endsWith('行') ? { lines: value } : { pt: value };
}

const ALIGN_WORDS: readonly [FormatProps['align'], string][] = [
  ['both', '两端对齐'],
  ['left', '左对齐'],
  ['center', '居中'],
  ['right', '右对齐'],
  ['distribute', '分散对齐'],
];
export const alignChoices: readonly string[] = ALIGN_WORDS.map(([, words]) => words);

export function alignWords(align: FormatProps['align']): string {
  return ALIGN_WORDS.find(([key]) => key === align)?.[1] ?? '左对齐';
}

export function parseAlign(text: string): FormatProps['align'] | null {
  const t = text.replace(/\s+/g, '');
  return ALIGN_WORDS.find(([, words]) => words === t || (t === '居中对齐' && words === '居中'))?.[0] ?? null;
}

export const paperSizes: readonly [string, number, number][] = [
  ['A4', 210, 297],
  ['A3', 297, 420],
  ['B5', 176, 250],
  ['16 开', 184, 260],
  ['Letter', 215.9, 279.4],
];

export function paperWords(widthMm: number, heightMm: number): string {
  const named = paperSizes.find(([, w, h]) => Math.abs(w - widthMm) <= 1 && Math.abs(h - heightMm) <= 1);
  return named ? named[0] : `${decimal(widthMm)} × ${decimal(heightMm)} 毫米`;
}

export function parsePaper(text: string): { widthMm: number; heightMm: number } | null {
  const t = text.trim();
  const named = paperSizes.find(
    ([name]) => name.replace(/\s+/g, '').toLowerCase() === t.replace(/\s+/g, '').toLowerCase(),
  );
  if (named) return { widthMm: named[1], heightMm: named[2] };
  const dims = /^(\d+(?:\.\d+)?)\s*[×x*]\s*(\d+(?:\.\d+)?)/i.exec(t);
  return dims ? { widthMm: Number(dims[1]), heightMm: Number(dims[2]) } : null;
}

function fieldsOf(props: FormatProps): RowFields {
  const chars = props.firstLineChars ?? (props.firstLinePt ?? 0) / props.sizePt;
  return {
    eastAsiaFont: props.eastAsiaFont ?? '',
    asciiFont: props.asciiFont ?? '',
    size: sizeWords(props.sizePt),
    bold: props.bold ? '加粗' : '不加粗',
    align: alignWords(props.align),
    firstLine: indentWords(chars),
    line: lineWords(props.line),
    before: spacingWords(props.beforePt, props.beforeLines),
    after: spacingWords(props.afterPt, props.afterLines),
  };
}

const emptyFields = (): RowFields => ({
  eastAsiaFont: '',
  asciiFont: '',
  size: '',
  bold: '',
  align: '',
  firstLine: '',
  line: '',
  before: '',
  after: '',
});

const UNEVEN_FIELD: Readonly<Record<string, RowField>> = {
  eastAsiaFont: 'eastAsiaFont',
  asciiFont: 'asciiFont',
  sizePt: 'size',
  bold: 'bold',
  align: 'align',
  firstLine: 'firstLine',
  line: 'line',
  before: 'before',
  after: 'after',
};

/**
 * A property the template's own paragraphs of a role set in more than one way says nothing certain about
 * the regulation: it is left empty (not checked) for the user to fill in, so the template never fails its
 * own pack.
 */
function unchecked(fields: RowFields, uneven: PackRow['uneven']): RowFields {
  const out = { ...fields };
  for (const field of Object.keys(uneven) as RowField[]) out[field] = '';
  return out;
}

/** The school's name as the template's title or file name gives it ("东南大学"), else "". */
function schoolIn(text: string): string {
  return /([\u4e00-\u9fff]{2,12}?(?:大学|学院))/.exec(text)?.[1] ?? '';
}

/** The pack proposed from what the template sets; every field can still be edited. */
export function proposePack(reading: TemplateReading, today: Date): PackProposal {
  const rows = templateRoleKeys.map((key): PackRow => {
    const role = reading.roles[key];
    if (!role) {
      return {
        key,
        label: roleLabels[key],
        covered: false,
        include: false,
        source: '模板中没有这一类段落或样式',
        uneven: {},
        fields: emptyFields(),
      };
    }
    const styles = role.styles.map((s) => `「${s}」`).join('、');
    const uneven: PackRow['uneven'] = {};
    for (const [property, n] of Object.entries(role.uneven)) uneven[UNEVEN_FIELD[property]] = n;
    return {
      key,
      label: roleLabels[key],
      covered: true,
      include: true,
      source: role.examples > 0 ? `样式${styles}，模板中 ${role.examples} 段` : `样式${styles}（模板只定义，未使用）`,
      uneven,
      fields: unchecked(fieldsOf(role.props), uneven),
    };
  });
  const page = reading.page;
  const mmWords = (value: number | null | undefined) => (value === null || value === undefined ? '' : decimal(value));
  const school = schoolIn(reading.title) || schoolIn(reading.fileName);
  return {
    school,
    regulation: school ? `${school}学位论文格式` : '',
    year: String(today.getFullYear()),
    templateName: reading.fileName,
    rows,
    page: {
      paper: page ? paperWords(page.widthMm, page.heightMm) : '',
      top: mmWords(page?.margins.top),
      bottom: mmWords(page?.margins.bottom),
      left: mmWords(page?.margins.left),
      right: mmWords(page?.margins.right),
      header: page ? page.headers.join('；') : '',
    },
    pageNote: page && page.differing > 0 ? `模板中另有 ${page.differing} 节的页面设置不同，取正文所在的一种` : '',
  };
}

/** What a field holds when it cannot be read, for the form to show beside it. */
export function fieldProblem(field: RowField, text: string, sizeText = ''): string | null {
  const t = text.trim();
  if (t === '') return null;
  switch (field) {
    case 'size':
      return parseSize(t) === null ? '字号应如「小四」或「11 磅」' : null;
    case 'line':
      return parseLine(t) === null ? '行距应如「1.5 倍行距」「固定值 20 磅」' : null;
    case 'firstLine':
      return parseIndent(t, parseSize(sizeText)) === null ? '缩进应如「首行缩进 2 字符」或「无首行缩进」' : null;
    case 'before':
    case 'after':
      return parseSpacing(t) === null ? '间距应如「0」「6 磅」「0.5 行」' : null;
    case 'align':
      return parseAlign(t) === null ? `对齐应为${alignChoices.join('、')}之一` : null;
    default:
      return null;
  }
}

/** The pack id a school's regulation gets: stable for the same school and regulation, so saving again updates it. */
export function packIdFor(school: string, regulation: string): string {
  let hash = 0x811c9dc5;
  for (const byte of new TextEncoder().encode(`${school.trim()}\u0000${regulation.trim()}`)) {
    hash ^= byte;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return `format-school-${hash.toString(16).padStart(8, '0')}`;
}

/** The version after the one held (1.0.0 for a new pack): the patch number goes up by one. */
export function nextVersion(held: string | undefined): string {
  if (!held || !/^\d+(?:\.\d+)*$/.test(held)) return '1.0.0';
  const parts = held.split('.').map(Number);
  while (parts.length < 3) parts.push(0);
  parts[parts.length - 1] += 1;
  return parts.join('.');
}

type RoleRule = Record<string, unknown>;

function roleRule(row: PackRow, clause: string): Result<RoleRule> {
  const f = row.fields;
  const rule: RoleRule = { clause };
  const bad = (field: RowField) => ({
    ok: false as const,
    message: `${row.label}的${fieldLabels[field]}「${f[field]}」无法识别：${fieldProblem(field, f[field], f.size)}`,
  });
  for (const field of Object.keys(f) as RowField[]) if (fieldProblem(field, f[field], f.size)) return bad(field);
  if (f.eastAsiaFont.trim()) rule.eastAsiaFont = f.eastAsiaFont.trim();
  if (f.asciiFont.trim()) rule.asciiFont = f.asciiFont.trim();
  const size = f.size.trim() ? parseSize(f.size) : null;
  if (size !== null) rule.sizePt = size;
  if (f.bold) rule.bold = f.bold === '加粗';
  if (f.align.trim()) rule.align = parseAlign(f.align);
  if (f.firstLine.trim()) rule.firstLineChars = Math.round(parseIndent(f.firstLine, size)! * 100) / 100;
  if (f.line.trim()) rule.line = parseLine(f.line);
  for (const side of ['before', 'after'] as const) {
    if (!f[side].trim()) continue;
    const spacing = parseSpacing(f[side])!;
    if (spacing.lines !== undefined) rule[`${side}Lines`] = spacing.lines;
    else rule[`${side}Pt`] = spacing.pt;
  }
  return { ok: true, value: rule };
}

export interface BuiltPack {
  id: string;
  version: string;
  /** The pack file's bytes (UTF-8 JSON), as installed and as exported. */
  bytes: Uint8Array;
  /** The name shown in 学校格式规范. */
  name: string;
  /** The file name to export it as: the school's site keeps it as packs/<id>/<version>.json. */
  fileName: string;
}

const isoDay = (d: Date) => d.toISOString().slice(0, 10);

/** The format pack the rows describe, or what must be filled in first. */
export function buildPack(proposal: PackProposal, version: string, today: Date): Result<BuiltPack> {
  const school = proposal.school.trim();
  const regulation = proposal.regulation.trim().replace(/^《|》$/g, '');
  const year = proposal.year.trim();
  if (!school) return { ok: false, message: '请填写学校名称' };
  if (!regulation) return { ok: false, message: '请填写规范名称' };
  if (!year) return { ok: false, message: '请填写规范年份' };
  const roles: Record<string, RoleRule> = {};
  for (const row of proposal.rows) {
    if (!row.include) continue;
    const source = /「[^」]*」/.exec(row.source)?.[0];
    const rule = roleRule(row, source ? `模板样式${source}` : `模板中的${row.label}`);
    if (!rule.ok) return rule;
    if (Object.keys(rule.value).length > 1) roles[row.key] = rule.value;
  }
  if (Object.keys(roles).length === 0) return { ok: false, message: '至少要有一类段落的格式才能保存' };
  const page: Record<string, unknown> = {};
  const pageClause = '模板页面设置';
  if (proposal.page.paper.trim()) {
    const paper = parsePaper(proposal.page.paper);
    if (!paper) return { ok: false, message: `纸张「${proposal.page.paper}」无法识别：应如「A4」或「210 × 297」` };
    page.paper = { ...paper, clause: pageClause };
  }
  const margins: Record<string, unknown> = {};
  for (const side of ['top', 'bottom', 'left', 'right'] as const) {
    const text = proposal.page[side].trim();
    if (!text) continue;
    const value = number(text.replace(/\s+/g, ''));
    if (value === null || value < 0 || !/^\d+(?:\.\d+)?(?:mm|毫米)?$/i.test(text.replace(/\s+/g, ''))) {
      return { ok: false, message: `页边距「${text}」无法识别：应为毫米数` };
    }
    margins[side] = value;
  }
  if (Object.keys(margins).length > 0) page.margins = { ...margins, clause: pageClause };
  const headers = (proposal.page.header ?? '')
    .split(/[；;]/)
    .map((text) => text.trim())
    .filter((text) => text !== '');
  if (headers.length > 0) page.header = { text: headers.length === 1 ? headers[0] : headers, clause: pageClause };
  const id = packIdFor(school, regulation);
  const file: Record<string, unknown> = {
    school,
    regulation,
    year,
    source: `学校 Word 模板「${proposal.templateName}」，${isoDay(today)} 读取`,
    ...(Object.keys(page).length > 0 ? { page } : {}),
    roles,
  };
  const pack = {
    kind: 'format',
    id,
    version,
    name: regulation,
    notes: `由${school}的 Word 模板「${proposal.templateName}」生成：各类段落的格式取自模板的样式与示例段落，页面取自正文所在节。`,
    releasedAt: isoDay(today),
    files: { [`formats/${id}.json`]: file },
  };
  return {
    ok: true,
    value: {
      id,
      version,
      name: regulation,
      bytes: new TextEncoder().encode(`${JSON.stringify(pack, null, 2)}\n`),
      fileName: `${id}-${version}.json`,
    },
  };
}

/** The pack's SHA-256 in lower-case hex, as the review service and the asset index check it. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}
