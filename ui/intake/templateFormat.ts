/**
 * Reads a school's Word template (.dotx or .docx) for the format it sets: the analysis resolves every
 * paragraph as it would for a thesis, and each role's values come from the template's own paragraphs of
 * that role (the styles it uses), or, for a role no paragraph shows, from the style the template defines
 * for it. Roles are told from style ids and names, English or localised ("heading 1", "标题 1",
 * "caption", "题注", "toc 1"), and from the example text a template carries (摘要, 关键词, 参考文献, 图 1-1).
 */
import type { DocAnalysis, FormatProps, FormatSection } from '../records/docTypes';
import type { Result } from '../records/result';
import { templateRoleKeys } from '../records/templateFormat';
import type {
  TemplatePage,
  TemplateProperty,
  TemplateReading,
  TemplateRoleKey,
  TemplateRoleReading,
} from '../records/templateFormat';
import { analyzeDocx, type DocSource } from './analyzeDocx';
import { styleFormat, type FormatSources } from './formatResolve';

const lower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
const HEADING_KEYS: readonly TemplateRoleKey[] = ['chapter', 'section', 'subsection', 'heading4'];

/** The role a style's id or name says it is for, or null when it says none. */
export function roleOfStyle(id: string, name: string): TemplateRoleKey | null {
  const n = lower(name).trim();
  const i = lower(id).trim();
  const level = /^(?:heading|标题)\s*([1-9])$/.exec(n) ?? /^heading\s*([1-9])$/.exec(i);
  if (level) return HEADING_KEYS[Number(level[1]) - 1] ?? null;
  if (/^(?:toc|目录)\s*[1-9]$/.test(n) || /^toc[1-9]$/.test(i)) return 'toc';
  if (n === 'caption' || n === '题注' || /(?:图|表)\S*(?:标签|标题|题注|题名)|(?:figure|table)\s*caption/.test(n)) {
    return 'caption';
  }
  if (/^(?:bibliography|参考文献(?:条目|列表|正文)?)$/.test(n)) return 'reference';
  if (/关键词|关键字|keywords?/.test(n)) return 'keywords';
  if (/表格(?:文字|正文|内容)?$|^table\s*text$|表文/.test(n) && !/标签|标题|题注/.test(n)) return 'tableText';
  return null;
}

const REFERENCES_HEADING =
  /^[\s\u3000]*(?:参[\s\u3000]*考[\s\u3000]*文[\s\u3000]*献|references|bibliography)[\s\u3000]*$/i;
const ABSTRACT_HEADING = /^[\s\u3000]*摘[\s\u3000]*要[\s\u3000]*[:：]?[\s\u3000]*$/;
const ENGLISH_ABSTRACT = /^[\s\u3000]*abstract[\s\u3000]*[:：]?[\s\u3000]*$/i;
const KEYWORDS = /^[\s\u3000]*[【[［]?[\s\u3000]*(?:关[\s\u3000]*键[\s\u3000]*[词字]|key\s*words?)/i;
const CAPTION_LABEL = /^[\s\u3000]*(?:图|表|附图|附表|figure|fig\.|table)[\s\u3000]*[A-Z]?\d+(?:[.．\-－–—·]\d+)*/i;
const SENTENCE_END = /[。！？；]/;

const round2 = (value: number) => Math.round(value * 100) / 100;

/** A property's value as compared between paragraphs. */
function valueOf(props: FormatProps, property: TemplateProperty): string {
  switch (property) {
    case 'firstLine':
      return String(
        props.firstLineChars !== null ? round2(props.firstLineChars) : round2((props.firstLinePt ?? 0) / props.sizePt),
      );
    case 'line':
      return `${props.line.rule}:${props.line.value}`;
    case 'before':
      return props.beforeLines !== null ? `${props.beforeLines}行` : `${props.beforePt}`;
    case 'after':
      return props.afterLines !== null ? `${props.afterLines}行` : `${props.afterPt}`;
    default:
      return String(props[property]);
  }
}

const PROPERTIES: readonly TemplateProperty[] = [
  'eastAsiaFont',
  'asciiFont',
  'sizePt',
  'bold',
  'align',
  'firstLine',
  'line',
  'before',
  'after',
];

/** A run set apart inside a paragraph: it votes on the type properties for the script it holds. */
export interface RunVote {
  props: FormatProps;
  han: boolean;
  latin: boolean;
}

const RUN_VOTES: Partial<Record<TemplateProperty, (run: RunVote) => boolean>> = {
  eastAsiaFont: (run) => run.han,
  asciiFont: (run) => run.latin,
  sizePt: () => true,
  bold: () => true,
};

/**
 * Each property as most of the paragraphs show it, and how many paragraphs (and runs set apart in them,
 * for the type properties) show it otherwise.
 */
export function agreedProps(
  examples: readonly FormatProps[],
  runs: readonly RunVote[] = [],
): Pick<TemplateRoleReading, 'props' | 'uneven'> {
  const props = { ...examples[0] };
  const uneven: TemplateRoleReading['uneven'] = {};
  for (const property of PROPERTIES) {
    const counts = new Map<string, { n: number; from: FormatProps }>();
    for (const example of examples) {
      const key = valueOf(example, property);
      const seen = counts.get(key);
      if (seen) seen.n += 1;
      else counts.set(key, { n: 1, from: example });
    }
    let best: { n: number; from: FormatProps } | null = null;
    for (const entry of counts.values()) if (!best || entry.n > best.n) best = entry;
    if (!best) continue;
    const from = best.from;
    switch (property) {
      case 'firstLine':
        props.firstLineChars = from.firstLineChars;
        props.firstLinePt = from.firstLinePt;
        break;
      case 'before':
        props.beforePt = from.beforePt;
        props.beforeLines = from.beforeLines;
        break;
      case 'after':
        props.afterPt = from.afterPt;
        props.afterLines = from.afterLines;
        break;
      default:
        Object.assign(props, { [property]: from[property] });
    }
    const votes = RUN_VOTES[property];
    const runsOtherwise = votes
      ? runs.filter((run) => votes(run) && valueOf(run.props, property) !== valueOf(from, property)).length
      : 0;
    if (best.n < examples.length || runsOtherwise > 0) uneven[property] = examples.length - best.n + runsOtherwise;
  }
  return { props, uneven };
}

/** The role each of the template's paragraphs shows (by `i`), by its style first and then by its text and place. */
export function templateParagraphRoles(doc: DocAnalysis): Map<number, TemplateRoleKey> {
  const digest = doc.format!;
  const byI = new Map(digest.paragraphs.map((p) => [p.i, p]));
  const roles = new Map<number, TemplateRoleKey>();
  let zone: 'front' | 'abstract' | 'english' | 'main' | 'references' = 'front';
  for (const paragraph of doc.paragraphs) {
    const format = byI.get(paragraph.i);
    if (!format) continue;
    const text = paragraph.text;
    const set = (role: TemplateRoleKey) => roles.set(paragraph.i, role);
    if (REFERENCES_HEADING.test(text)) {
      set('referencesHeading');
      zone = 'references';
      continue;
    }
    if (ABSTRACT_HEADING.test(text)) {
      set('abstractHeading');
      zone = 'abstract';
      continue;
    }
    if (ENGLISH_ABSTRACT.test(text)) {
      zone = 'english';
      continue;
    }
    if (KEYWORDS.test(text)) {
      if (zone !== 'english') set('keywords');
      zone = 'main';
      continue;
    }
    let role = roleOfStyle(format.style, format.styleName);
    const sentence = SENTENCE_END.test(text);
    if (role === null && format.outline !== null && format.outline < 4 && text.length < 60 && !sentence) {
      role = HEADING_KEYS[format.outline];
    }
    if (role !== null && HEADING_KEYS.includes(role)) {
      zone = 'main';
      set(role);
      continue;
    }
    if (zone === 'english') continue;
    if (zone === 'references') {
      set('reference');
      continue;
    }
    if (role === null && format.caption) role = 'caption';
    if (role === null && CAPTION_LABEL.test(text) && text.length <= 60 && !sentence) role = 'caption';
    if (role !== null) {
      set(role);
      continue;
    }
    // A list Word numbers sets its own indent, and a centred line that is no sentence is a title or a label.
    const listOrLabel = format.numbered || (!sentence && digest.props[format.p].align === 'center');
    if (zone === 'abstract') set('abstract');
    else if (zone === 'main' && (text.length > 15 || sentence) && !listOrLabel) set('body');
  }
  return roles;
}

/** Most header texts a proposal names: more means the header follows the chapter, which no fixed text states. */
const MAX_HEADERS = 2;

/**
 * The distinct header texts of the sections holding body text or a chapter heading (as `roles` decide them),
 * or none when one of those sections has no header or they name too many.
 */
function thesisHeaders(doc: DocAnalysis, roles: Map<number, TemplateRoleKey>): string[] {
  const sections = doc.format!.sections;
  const texts: string[] = [];
  for (const [k, section] of sections.entries()) {
    const end = sections.slice(k + 1).reduce((least, s) => Math.min(least, s.first), Number.POSITIVE_INFINITY);
    const holds = doc.paragraphs.some((p) => {
      const role = p.i >= section.first && p.i < end ? roles.get(p.i) : undefined;
      return role === 'body' || role === 'chapter';
    });
    if (!holds) continue;
    const header = section.header.replace(/[\s\u3000]+/g, ' ').trim();
    if (header === '') return [];
    if (!texts.includes(header)) texts.push(header);
  }
  return texts.length <= MAX_HEADERS ? texts : [];
}

/** The page setup most of the template's text is set on; landscape sections are left aside. */
function mainPage(doc: DocAnalysis, roles: Map<number, TemplateRoleKey>): TemplatePage | null {
  const sections: FormatSection[] = doc.format!.sections;
  const counts = new Map<string, { n: number; section: FormatSection }>();
  const keyOf = (s: FormatSection) =>
    JSON.stringify([
      s.pageWidthMm,
      s.pageHeightMm,
      s.marginsMm.top,
      s.marginsMm.bottom,
      s.marginsMm.left,
      s.marginsMm.right,
    ]);
  const portrait = sections.filter(
    (s) => s.pageWidthMm !== null && s.pageHeightMm !== null && s.pageWidthMm <= s.pageHeightMm,
  );
  portrait.forEach((section) => {
    const index = sections.indexOf(section);
    const next = sections[index + 1]?.first ?? Number.POSITIVE_INFINITY;
    const paragraphs = doc.paragraphs.filter((p) => p.i >= section.first && p.i < next).length;
    const key = keyOf(section);
    const seen = counts.get(key);
    if (seen) seen.n += paragraphs + 1;
    else counts.set(key, { n: paragraphs + 1, section });
  });
  let best: { n: number; section: FormatSection } | null = null;
  for (const entry of counts.values()) if (!best || entry.n > best.n) best = entry;
  if (!best) return null;
  const s = best.section;
  return {
    widthMm: s.pageWidthMm!,
    heightMm: s.pageHeightMm!,
    margins: { top: s.marginsMm.top, bottom: s.marginsMm.bottom, left: s.marginsMm.left, right: s.marginsMm.right },
    differing: portrait.filter((other) => keyOf(other) !== keyOf(s)).length,
    headers: thesisHeaders(doc, roles),
  };
}

/** Roles no paragraph shows, read from the styles the template defines for them. */
function definedOnly(sources: FormatSources, found: TemplateReading['roles']): void {
  const byRole = new Map<TemplateRoleKey, { id: string; name: string }>();
  for (const style of sources.styles.styles.values()) {
    if (style.type !== 'paragraph') continue;
    const role = roleOfStyle(style.id, style.name);
    if (role !== null && !found[role] && !byRole.has(role)) byRole.set(role, { id: style.id, name: style.name });
  }
  const normal = sources.styles.defaultParagraph;
  if (!found.body && normal !== null && !byRole.has('body')) {
    byRole.set('body', { id: normal, name: sources.styles.styles.get(normal)?.name ?? normal });
  }
  for (const [role, style] of byRole) {
    found[role] = { styles: [style.name || style.id], examples: 0, props: styleFormat(sources, style.id), uneven: {} };
  }
}

/**
 * The role of each paragraph as the review service decides it (by `i`), or null when it cannot be asked;
 * the template's rows are then read with the roles the review will check them by.
 */
export type ParagraphRoles = (doc: DocAnalysis) => Promise<Map<number, TemplateRoleKey> | null>;

/** The roles of a review result's `meta.structure.paragraphs`, or null when the result has none. */
export function rolesFromStructure(result: unknown): Map<number, TemplateRoleKey> | null {
  const meta = (result as { meta?: { structure?: { paragraphs?: unknown } } } | null)?.meta;
  const paragraphs = meta?.structure?.paragraphs;
  if (typeof paragraphs !== 'object' || paragraphs === null) return null;
  const roles = new Map<number, TemplateRoleKey>();
  for (const [key, list] of Object.entries(paragraphs)) {
    if (!(templateRoleKeys as readonly string[]).includes(key) || !Array.isArray(list)) continue;
    for (const i of list) if (Number.isInteger(i)) roles.set(i as number, key as TemplateRoleKey);
  }
  return roles;
}

const HAN = /[\u3400-\u9fff\uf900-\ufaff]/;
const LATIN = /[A-Za-z0-9]/;

/**
 * What the template at `source` sets, role by role, or the message the user reads. Roles come from
 * `roles` (the review service) when it answers, else from the template's styles and text.
 */
export async function readTemplateFormat(source: DocSource, roles?: ParagraphRoles): Promise<Result<TemplateReading>> {
  let sources: FormatSources | null = null;
  const analysed = await analyzeDocx(source, { onFormatSources: (s) => (sources = s) });
  if (!analysed.ok) return analysed;
  const doc = analysed.value;
  if (!doc.format || !sources) return { ok: false, message: '无法读取这个模板的样式（styles.xml 缺失或已损坏）' };
  const digest = doc.format;
  const byI = new Map(digest.paragraphs.map((p) => [p.i, p]));
  const decided = (roles ? await roles(doc) : null) ?? templateParagraphRoles(doc);
  const grouped = new Map<TemplateRoleKey, { props: FormatProps[]; runs: RunVote[]; styles: Set<string> }>();
  for (const [i, role] of decided) {
    const format = byI.get(i);
    if (!format) continue;
    let group = grouped.get(role);
    if (!group) grouped.set(role, (group = { props: [], runs: [], styles: new Set() }));
    group.props.push(digest.props[format.p]);
    for (const run of format.runs) {
      group.runs.push({ props: digest.props[run.p], han: HAN.test(run.text), latin: LATIN.test(run.text) });
    }
    group.styles.add(format.styleName || format.style);
  }
  const found: TemplateReading['roles'] = {};
  for (const [role, group] of grouped) {
    found[role] = { styles: [...group.styles], examples: group.props.length, ...agreedProps(group.props, group.runs) };
  }
  definedOnly(sources, found);
  return { ok: true, value: { fileName: source.name, title: doc.title, roles: found, page: mainPage(doc, decided) } };
}
