// The blind-review copy: the user's package with the chosen fixes applied. Parts are edited as text and
// only the parts that change are written anew; every other entry keeps its stored bytes, and the user's own
// file is never touched. Tracked changes and hidden text are left as they are and named in the report.
import JSZip from 'jszip';
import type { Result } from '../records';
import { applyEdits, decodeXmlText, escapeXmlText, type TextEdit } from '../records/xmlText';
import { resolvePart } from './packageParts';
import { sectionNames, sectionsOf, type SectionKind } from './sections';
import { findingKindNames, type Finding, type SubmissionCheck } from './submissionCheck';

export const neutralMark = '＊＊＊';

export interface BlindCopyChoices {
  clearProperties: boolean;
  removeComments: boolean;
  /** Texts to replace by the neutral mark, each in one section of the main document. */
  replace: { section: SectionKind; text: string }[];
}

export interface BlindCopy {
  bytes: Uint8Array;
  /** What was done, one line each. */
  done: string[];
  /** Findings left for the author, with what to do. */
  kept: Finding[];
}

const unreadable = '原文件无法读取，不能导出盲审版';

const escapeRegex = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Word writes ">" in attribute values as "&gt;", so a tag ends at its first ">".
const tagPattern = /<(\/?)([A-Za-z_][\w.:-]*)([^>]*?)(\/?)>|<!--[\s\S]*?-->|<\?[\s\S]*?\?>/g;

interface TextPiece {
  /** Where the element's character content sits in the part. */
  from: number;
  to: number;
  text: string;
}
interface Para {
  text: string;
  pieces: TextPiece[];
  style: string | null;
  outline: string | null;
  hasProps: boolean;
}

/**
 * Every paragraph of the part in document order, nested ones (text boxes) included, each with its own text
 * pieces; fallback copies of shapes count too, as the check counts them out, so text boxes are the only
 * difference and they never open a section.
 */
function paragraphs(xml: string, p: string): Para[] {
  const found: Para[] = [];
  const open: Para[] = [];
  let textFrom = -1;
  let inProps = 0;
  let fallback = 0;
  tagPattern.lastIndex = 0;
  for (let m = tagPattern.exec(xml); m; m = tagPattern.exec(xml)) {
    const name = m[2];
    if (!name) continue;
    const closing = m[1] === '/';
    const selfClosing = m[4] === '/';
    if (name === 'mc:Fallback' && !selfClosing) fallback += closing ? -1 : 1;
    if (fallback > 0) continue;
    const current = open[open.length - 1];
    if (name === `${p}:p`) {
      if (closing) open.pop();
      else {
        const para: Para = { text: '', pieces: [], style: null, outline: null, hasProps: false };
        found.push(para);
        if (!selfClosing) open.push(para);
      }
    } else if (name === `${p}:t` && current) {
      if (closing && textFrom >= 0) {
        const text = decodeXmlText(xml.slice(textFrom, m.index));
        current.pieces.push({ from: textFrom, to: m.index, text });
        current.text += text;
        textFrom = -1;
      } else if (!closing && !selfClosing) textFrom = m.index + m[0].length;
    } else if (name === `${p}:pPr` && current) {
      if (!closing) current.hasProps = true;
      if (!selfClosing) inProps += closing ? -1 : 1;
    } else if (inProps > 0 && current && !closing) {
      const val = new RegExp(`\\b${p}:val="([^"]*)"`).exec(m[3])?.[1] ?? null;
      if (name === `${p}:pStyle` && current.style === null) current.style = val;
      if (name === `${p}:outlineLvl` && current.outline === null) current.outline = val;
    }
  }
  return found;
}

/**
 * Replaces every occurrence of the texts in the paragraph, also across runs: the mark goes where the
 * occurrence starts and the rest of it is taken out of the pieces it spans.
 */
function replaceInParagraph(para: Para, texts: string[]): { edits: TextEdit[]; count: number } {
  const ranges: [number, number][] = [];
  for (const text of [...texts].sort((a, b) => b.length - a.length)) {
    for (let at = para.text.indexOf(text); at >= 0; at = para.text.indexOf(text, at + text.length)) {
      const range: [number, number] = [at, at + text.length];
      if (!ranges.some(([a, b]) => range[0] < b && a < range[1])) ranges.push(range);
    }
  }
  if (ranges.length === 0) return { edits: [], count: 0 };
  ranges.sort((a, b) => a[0] - b[0]);
  const edits: TextEdit[] = [];
  let offset = 0;
  for (const piece of para.pieces) {
    const start = offset;
    const end = offset + piece.text.length;
    offset = end;
    let out = '';
    let changed = false;
    for (let k = start; k < end; k++) {
      const range = ranges.find(([a, b]) => k >= a && k < b);
      if (!range) out += piece.text[k - start];
      else {
        changed = true;
        if (k === range[0]) out += neutralMark;
      }
    }
    if (changed) edits.push({ at: piece.from, to: piece.to, text: escapeXmlText(out) });
  }
  return { edits, count: ranges.length };
}

function removeFromRels(rels: string, targets: (target: string) => boolean): string {
  return rels.replace(/<Relationship\b[^>]*?\/>|<Relationship\b[^>]*>[\s\S]*?<\/Relationship>/g, (rel) => {
    const target = /\bTarget="([^"]*)"/.exec(rel)?.[1] ?? '';
    return targets(target) ? '' : rel;
  });
}

function removeOverrides(types: string, parts: string[]): string {
  let out = types;
  for (const part of parts)
    out = out.replace(new RegExp(`<Override\\b[^>]*PartName="/${escapeRegex(part)}"[^>]*/>`, 'gi'), '');
  return out;
}

const coreEmptied = ['creator', 'lastModifiedBy', 'title', 'subject', 'description', 'keywords', 'category'];
const appEmptied = ['Company', 'Manager', 'HyperlinkBase'];

/** Empties the named elements, whatever their prefix, keeping the part's shape. */
function emptyElements(xml: string, names: string[]): string {
  let out = xml;
  for (const name of names)
    out = out.replace(
      new RegExp(`<((?:[\\w.-]+:)?${name})(\\s[^>]*)?>[\\s\\S]*?</\\1>`, 'g'),
      (_, tag: string, attrs = '') => `<${tag}${attrs.replace(/\s*\/$/, '')}/>`,
    );
  return out;
}

function commentMarks(xml: string, p: string): { xml: string; removed: number } {
  let removed = 0;
  let out = xml.replace(
    new RegExp(`<${p}:(?:commentRangeStart|commentRangeEnd|commentReference)\\b[^>]*?/>`, 'g'),
    () => {
      removed++;
      return '';
    },
  );
  // The run that carried a reference is now empty, or holds only its properties.
  out = out.replace(
    new RegExp(
      `<${p}:r(?:\\s[^>]*)?>\\s*(?:<${p}:rPr(?:\\s[^>]*)?>(?:(?!</${p}:rPr>)[\\s\\S])*</${p}:rPr>|<${p}:rPr\\s*/>)?\\s*</${p}:r>`,
      'g',
    ),
    '',
  );
  return { xml: out, removed };
}

export async function makeBlindCopy(
  bytes: Uint8Array,
  check: SubmissionCheck,
  choices: BlindCopyChoices,
): Promise<Result<BlindCopy>> {
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch {
    return { ok: false, message: unreadable };
  }
  const read = async (name: string) => (await zip.file(name)?.async('string')) ?? null;
  const deflate = { compression: 'DEFLATE' } as const;
  const rootRels = await read('_rels/.rels');
  const mainTarget = rootRels && /<Relationship\b[^>]*Type="[^"]*\/officeDocument"[^>]*>/.exec(rootRels)?.[0];
  const mainPath = resolvePart('', (mainTarget && /\bTarget="([^"]*)"/.exec(mainTarget)?.[1]) || 'word/document.xml');
  let documentXml = await read(mainPath);
  let typesXml = await read('[Content_Types].xml');
  if (documentXml === null || typesXml === null) return { ok: false, message: unreadable };
  const root = /<([\w.-]+):document\b/.exec(documentXml);
  const p = root?.[1] ?? 'w';
  const dir = mainPath.slice(0, mainPath.lastIndexOf('/') + 1);
  const mainRelsPath = `${dir}_rels/${mainPath.slice(dir.length)}.rels`;
  let mainRels = (await read(mainRelsPath)) ?? '';
  let newRootRels = rootRels ?? '';
  const done: string[] = [];
  const removedParts: string[] = [];

  if (choices.clearProperties) {
    const core = await read('docProps/core.xml');
    if (core !== null) zip.file('docProps/core.xml', emptyElements(core, coreEmptied), deflate);
    const app = await read('docProps/app.xml');
    if (app !== null) {
      const emptied = emptyElements(app, appEmptied).replace(
        /<((?:[\w.-]+:)?TitlesOfParts)\b[\s\S]*?<\/\1>/,
        (titles) => emptyElements(titles, ['lpstr']),
      );
      zip.file('docProps/app.xml', emptied, deflate);
    }
    // Custom properties and the page thumbnail go whole: their names and picture are the leak.
    for (const name of Object.keys(zip.files))
      if (name === 'docProps/custom.xml' || /^docProps\/thumbnail\.[^/]+$/i.test(name)) removedParts.push(name);
    newRootRels = removeFromRels(newRootRels, (t) => removedParts.includes(resolvePart('', t)));
    done.push('清空文档属性：作者、最后修改者、标题、主题、备注、关键词、类别、单位、经理');
    if (removedParts.length) done.push(`删除 ${removedParts.join('、')}（自定义属性 / 首页缩略图）`);
  }

  const contentParts = [mainPath];
  for (const m of mainRels.matchAll(/<Relationship\b[^>]*>/g)) {
    const type = /\bType="[^"]*\/(\w+)"/.exec(m[0])?.[1] ?? '';
    const target = /\bTarget="([^"]*)"/.exec(m[0])?.[1] ?? '';
    if (/^(?:header|footer|footnotes|endnotes)$/.test(type)) contentParts.push(resolvePart(mainPath, target));
  }

  if (choices.removeComments && check.hasComments) {
    let marks = 0;
    for (const part of contentParts) {
      const xml = part === mainPath ? documentXml : await read(part);
      if (xml === null) continue;
      const cleaned = commentMarks(xml, p);
      marks += cleaned.removed;
      if (part === mainPath) documentXml = cleaned.xml;
      else if (cleaned.removed) zip.file(part, cleaned.xml, deflate);
    }
    const commentTypes = /\/(?:comments|commentsExtended|commentsIds|commentsExtensible|people)"/;
    const commentParts: string[] = [];
    for (const m of mainRels.matchAll(/<Relationship\b[^>]*>/g))
      if (commentTypes.test(m[0])) commentParts.push(resolvePart(mainPath, /\bTarget="([^"]*)"/.exec(m[0])?.[1] ?? ''));
    mainRels = removeFromRels(mainRels, (t) => commentParts.includes(resolvePart(mainPath, t)));
    for (const part of commentParts) {
      removedParts.push(
        part,
        `${part.slice(0, part.lastIndexOf('/') + 1)}_rels/${part.slice(part.lastIndexOf('/') + 1)}.rels`,
      );
    }
    const count = check.findings.filter((f) => f.kind === 'comment').length;
    done.push(
      `删除 ${count} 条批注及批注作者名单（${commentParts.map((x) => x.split('/').pop()).join('、')}；正文中 ${marks} 处批注标记）`,
    );
  }

  if (choices.replace.length > 0) {
    const paras = paragraphs(documentXml, p);
    const sections = sectionsOf(paras);
    const edits: TextEdit[] = [];
    const counts = new Map<string, number>();
    paras.forEach((para, k) => {
      const section = sections[k];
      if (!section) return;
      const texts = choices.replace.filter((r) => r.section === section).map((r) => r.text);
      const result = replaceInParagraph(para, texts);
      edits.push(...result.edits);
      if (result.count) counts.set(section, (counts.get(section) ?? 0) + result.count);
    });
    documentXml = applyEdits(documentXml, edits);
    for (const [section, n] of counts)
      done.push(`「${sectionNames[section as SectionKind]}」中 ${n} 处姓名等信息替换为「${neutralMark}」`);
  }

  for (const part of removedParts) zip.remove(part);
  typesXml = removeOverrides(typesXml, removedParts);
  zip.file(mainPath, documentXml, deflate);
  if (mainRels) zip.file(mainRelsPath, mainRels, deflate);
  if (rootRels !== null) zip.file('_rels/.rels', newRootRels, deflate);
  zip.file('[Content_Types].xml', typesXml, deflate);
  const packed = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });

  const handled = (f: Finding) =>
    (f.fix === 'properties' && choices.clearProperties) ||
    (f.fix === 'comments' && choices.removeComments) ||
    (f.fix === 'names' && choices.replace.some((r) => r.section === f.replace?.section && r.text === f.replace?.text));
  return { ok: true, value: { bytes: packed, done, kept: check.findings.filter((f) => !handled(f)) } };
}

/** The report that goes beside the copy: what was done, and what is left for the author. */
export function blindCopyReport(fileName: string, copy: Pick<BlindCopy, 'done' | 'kept'>, at: Date): string {
  const lines = [
    `盲审版导出报告`,
    `原文件：${fileName}（未改动）`,
    `导出时间：${at.toLocaleString('zh-CN', { hour12: false })}`,
    '',
  ];
  lines.push('一、已在盲审版中处理');
  if (copy.done.length === 0) lines.push('  （无）');
  copy.done.forEach((line, k) => lines.push(`  ${k + 1}. ${line}`));
  lines.push('', '二、未处理，请在 Word 中确认');
  if (copy.kept.length === 0) lines.push('  （无）');
  copy.kept.forEach((f, k) => {
    lines.push(`  ${k + 1}. [${findingKindNames[f.kind]}] ${f.where}：${f.excerpt}`);
    lines.push(`     怎么办：${f.advice}`);
  });
  lines.push('', '检查与导出都在本机完成，文件没有发送到任何地方。');
  return lines.join('\n');
}

/** "论文标题_盲审版.docx" and its report's name. */
export function blindCopyFileNames(title: string): { docx: string; report: string } {
  const stem =
    title
      .replace(/\.docx$/i, '')
      .replace(/[\\/:*?"<>|\p{Cc}]/gu, '_')
      .trim() || 'inkwren';
  return { docx: `${stem}_盲审版.docx`, report: `${stem}_盲审版_报告.txt` };
}
