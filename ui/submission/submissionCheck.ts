// The check before handing a thesis in for blind review: everything in the package that names the author
// or was left over from writing, each finding with where it is and what to do. It reads the whole package
// on this machine; nothing is sent anywhere.
import type { Result } from '../records';
import { identityTerms, type Identity } from './identity';
import { readPackageParts, relationships, type PackageParts } from './packageParts';
import { sectionNames, sectionsOf, type SectionKind } from './sections';
import { allText, ancestor, child, descendants, isW, paragraphText, type XmlElement } from './xmlTree';

export type FindingKind =
  | 'property'
  | 'comment-author'
  | 'revision-author'
  | 'comment'
  | 'revision'
  | 'hidden-text'
  | 'page-colour'
  | 'header-footer'
  | 'text-box'
  | 'note'
  | 'alt-text'
  | 'identity'
  | 'pattern'
  | 'stale-field'
  | 'embedded'
  | 'local-link';

export const findingKindNames: Record<FindingKind, string> = {
  property: '文档属性',
  'comment-author': '批注作者',
  'revision-author': '修订作者',
  comment: '未删除的批注',
  revision: '未接受的修订',
  'hidden-text': '隐藏文字',
  'page-colour': '与页面同色的文字',
  'header-footer': '页眉页脚文字',
  'text-box': '文本框文字',
  note: '脚注尾注',
  'alt-text': '图片替代文字',
  identity: '个人信息',
  pattern: '学号 / 电话 / 邮箱',
  'stale-field': '可能过期的域',
  embedded: '嵌入对象',
  'local-link': '本机文件链接',
};

/** What the blind-review copy can do about a finding. */
export type FindingFix = 'properties' | 'comments' | 'names';

export interface Finding {
  id: string;
  kind: FindingKind;
  /** Where: the part and paragraph, or the property. */
  where: string;
  /** What was found, cut short. */
  excerpt: string;
  /** What to do. */
  advice: string;
  fix?: FindingFix;
  /** For names in the acknowledgements or the publication list: the text to replace there. */
  replace?: { section: SectionKind; text: string };
}

export interface SubmissionCheck {
  findings: Finding[];
  /** Whether the package has comments, tracked changes: what the copy will remove or keep. */
  hasComments: boolean;
  hasRevisions: boolean;
}

const cut = (text: string, max = 60) => {
  const t = text.replace(/\s+/g, ' ').trim();
  return [...t].length > max ? `${[...t].slice(0, max).join('')}…` : t;
};

const partLabels: Record<string, string> = {
  header: '页眉',
  footer: '页脚',
  footnotes: '脚注',
  endnotes: '尾注',
  comments: '批注',
};

function partLabel(parts: PackageParts, name: string): string {
  if (name === parts.main) return '正文';
  const type = parts.related.find((r) => r.name === name)?.type ?? '';
  const file = name.split('/').pop();
  return `${partLabels[type] ?? name}（${file}）`;
}

const paragraphsList = (numbers: number[]) => {
  const shown = numbers.slice(0, 5).join('、');
  return numbers.length > 5 ? `第 ${shown} 段等 ${numbers.length} 处` : `第 ${shown} 段`;
};

// Elements that record a tracked change.
const revisionNames: Record<string, string> = {
  ins: '插入',
  del: '删除',
  moveFrom: '移出',
  moveTo: '移入',
  rPrChange: '格式',
  pPrChange: '段落格式',
  sectPrChange: '节格式',
  tblPrChange: '表格格式',
  tblGridChange: '表格格式',
  trPrChange: '表格格式',
  tcPrChange: '表格格式',
  tblPrExChange: '表格格式',
  numberingChange: '编号',
  cellIns: '单元格',
  cellDel: '单元格',
  cellMerge: '单元格',
};
const revisionMarks = new Set([...Object.keys(revisionNames), 'moveFromRangeStart', 'moveToRangeStart']);

const patterns: { label: string; regex: RegExp }[] = [
  { label: '电子邮箱', regex: /[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/g },
  { label: '手机号', regex: /(?<![\dA-Za-z])(?:\+?86[- ]?)?1[3-9]\d[- ]?\d{4}[- ]?\d{4}(?![\d])/g },
  { label: '电话', regex: /(?<![\d])(?:\(0\d{2,3}\)|0\d{2,3}-)\d{7,8}(?![\d])/g },
  { label: '学号', regex: /学\s*号\s*[:：]?\s*[A-Za-z]{0,3}\d{5,}/g },
];

const localTarget = /^(?:file:|[A-Za-z]:[\\/]|\\\\|\/(?:home|Users|tmp|mnt|media|Volumes|private)\/)/i;
const localFieldPath =
  /^\s*(INCLUDEPICTURE|INCLUDETEXT|LINK|HYPERLINK)\b[^"]*?"?\s*(?:\\[a-z]\s+)*"?((?:file:|[A-Za-z]:\\|\\\\\\\\|\/(?:home|Users|mnt|media|Volumes)\/)[^"]*)/i;
const staleFieldKinds: Record<string, string> = {
  TOC: '目录',
  REF: '交叉引用',
  PAGEREF: '页码引用',
  NOTEREF: '脚注引用',
};

class Collector {
  readonly findings: Finding[] = [];
  add(f: Omit<Finding, 'id'>) {
    this.findings.push({ ...f, id: `${f.kind}-${this.findings.length}` });
  }
}

const off = (v: string | undefined) => v !== undefined && /^(?:0|false|off)$/i.test(v);
const on = (e: XmlElement | undefined) => e !== undefined && !off(e.attrs['w:val']);

function runProps(run: XmlElement): XmlElement | undefined {
  return child(run, 'w', 'rPr');
}

function isPageColoured(run: XmlElement, page: string): boolean {
  const rPr = runProps(run);
  const colour = rPr && child(rPr, 'w', 'color')?.attrs['w:val'];
  if (!colour || colour.toLowerCase() === 'auto' || colour.toUpperCase() !== page) return false;
  const highlight = rPr && child(rPr, 'w', 'highlight')?.attrs['w:val'];
  if (highlight && highlight !== 'none') return false;
  const shaded = (props: XmlElement | undefined) => {
    const fill = props && child(props, 'w', 'shd')?.attrs['w:fill'];
    return fill !== undefined && fill.toLowerCase() !== 'auto' && fill.toUpperCase() !== page;
  };
  if (shaded(rPr)) return false;
  const p = ancestor(run, (a) => isW(a, 'p'));
  if (p && shaded(child(p, 'w', 'pPr'))) return false;
  // A white heading on a dark cell is a design, not a hiding place.
  for (let a = run.parent; a; a = a.parent) {
    if (isW(a, 'tc') && shaded(child(a, 'w', 'tcPr'))) return false;
    if (isW(a, 'tbl') && shaded(child(a, 'w', 'tblPr'))) return false;
    if (isW(a, 'txbxContent')) return false;
  }
  return true;
}

function runText(run: XmlElement): string {
  let text = '';
  for (const c of run.children) if (typeof c !== 'string' && isW(c, 't')) text += allText(c);
  return text;
}

interface Para {
  element: XmlElement;
  number: number;
  text: string;
  section: SectionKind | null;
}

function paragraphsOf(root: XmlElement, withSections: boolean): Para[] {
  const list: Para[] = [];
  for (const e of descendants(root))
    if (isW(e, 'p')) list.push({ element: e, number: list.length + 1, text: paragraphText(e), section: null });
  if (withSections) {
    const sections = sectionsOf(
      list.map((p) => {
        const pPr = child(p.element, 'w', 'pPr');
        return {
          text: p.text,
          hasProps: Boolean(pPr),
          style: (pPr && child(pPr, 'w', 'pStyle')?.attrs['w:val']) ?? null,
          outline: (pPr && child(pPr, 'w', 'outlineLvl')?.attrs['w:val']) ?? null,
        };
      }),
    );
    list.forEach((p, k) => (p.section = sections[k]));
  }
  return list;
}

function checkProperties(parts: PackageParts, out: Collector): void {
  const core = parts.xml.get('docProps/core.xml');
  const coreNames: Record<string, string> = {
    creator: '作者',
    lastModifiedBy: '最后修改者',
    title: '标题',
    subject: '主题',
    description: '备注',
    keywords: '关键词',
    category: '类别',
  };
  const app = parts.xml.get('docProps/app.xml');
  const appNames: Record<string, string> = { Company: '单位', Manager: '经理', HyperlinkBase: '超链接基础' };
  const advice = '在导出的盲审版中清空；或在 Word「文件 → 信息 → 检查文档」中删除文档属性和个人信息';
  for (const [root, names, file] of [
    [core, coreNames, 'docProps/core.xml'],
    [app, appNames, 'docProps/app.xml'],
  ] as const) {
    if (!root) continue;
    for (const e of root.children) {
      if (typeof e === 'string' || !(e.local in names)) continue;
      const value = allText(e).trim();
      if (value)
        out.add({
          kind: 'property',
          where: `文档属性「${names[e.local]}」（${file}）`,
          excerpt: cut(value),
          advice,
          fix: 'properties',
        });
    }
  }
  const titles = app && app.children.find((e): e is XmlElement => typeof e !== 'string' && e.local === 'TitlesOfParts');
  const titleText = titles ? allText(titles).trim() : '';
  if (titleText)
    out.add({
      kind: 'property',
      where: '文档属性「各部分标题」（docProps/app.xml）',
      excerpt: cut(titleText),
      advice,
      fix: 'properties',
    });
  for (const name of parts.names)
    if (/^docProps\/thumbnail\.[^/]+$/i.test(name))
      out.add({
        kind: 'property',
        where: `文档缩略图（${name}）`,
        excerpt: '保存时留下的首页图片，可能含封面上的姓名',
        advice: '在导出的盲审版中删除；或在 Word 另存为时不勾选「保存缩略图」',
        fix: 'properties',
      });
  const custom = parts.xml.get('docProps/custom.xml');
  if (custom)
    for (const e of custom.children) {
      if (typeof e === 'string' || e.local !== 'property') continue;
      const value = allText(e).trim();
      out.add({
        kind: 'property',
        where: `自定义属性「${e.attrs.name ?? ''}」（docProps/custom.xml）`,
        excerpt: cut(value || '（空）'),
        advice,
        fix: 'properties',
      });
    }
}

function checkComments(parts: PackageParts, out: Collector): boolean {
  const authors = new Map<string, number>();
  let any = false;
  for (const { name } of parts.related.filter((r) => r.type === 'comments')) {
    const root = parts.xml.get(name)!;
    for (const e of descendants(root)) {
      if (!isW(e, 'comment')) continue;
      any = true;
      const author = e.attrs['w:author']?.trim() ?? '';
      if (author) authors.set(author, (authors.get(author) ?? 0) + 1);
      out.add({
        kind: 'comment',
        where: `批注 ${e.attrs['w:id'] ?? ''}（${name}）${author ? `，作者 ${author}` : ''}`,
        excerpt: cut(allText(e)) || '（空批注）',
        advice: '盲审版会删除全部批注；或在 Word「审阅 → 删除 → 删除文档中的所有批注」',
        fix: 'comments',
      });
    }
  }
  const people = parts.xml.get('word/people.xml');
  if (people)
    for (const e of descendants(people))
      if (e.local === 'person' && e.attrs['w15:author'] && !authors.has(e.attrs['w15:author']))
        authors.set(e.attrs['w15:author'], 0);
  for (const [author, count] of authors)
    out.add({
      kind: 'comment-author',
      where: count ? `${count} 条批注的作者` : '批注与修订作者名单（word/people.xml）',
      excerpt: author,
      advice: '盲审版删除批注时一并删除作者名单',
      fix: 'comments',
    });
  return any || Boolean(people);
}

function checkContent(parts: PackageParts, identity: Identity, out: Collector): boolean {
  const terms = identityTerms(identity);
  const background = parts.xml.get(parts.main) && child(parts.xml.get(parts.main)!, 'w', 'background');
  const bgColour = background?.attrs['w:color'];
  const page = !bgColour || bgColour.toLowerCase() === 'auto' ? 'FFFFFF' : bgColour.toUpperCase();
  const revisionAuthors = new Map<string, Set<string>>();
  let anyRevision = false;
  const content = [parts.main, ...parts.related.filter((r) => r.type in partLabels).map((r) => r.name)].filter(
    (name, k, all) => all.indexOf(name) === k,
  );

  for (const name of content) {
    const root = parts.xml.get(name)!;
    const type = name === parts.main ? 'document' : parts.related.find((r) => r.name === name)!.type;
    const label = partLabel(parts, name);
    const paras = paragraphsOf(root, type === 'document');
    const numberOf = new Map(paras.map((p) => [p.element, p]));
    const paraOf = (e: XmlElement) => {
      const p = isW(e, 'p') ? e : ancestor(e, (a) => isW(a, 'p'));
      return p ? numberOf.get(p) : undefined;
    };

    // Tracked changes, counted per kind, and their authors.
    const revisions = new Map<string, number>();
    const revisionParas = new Set<number>();
    // Field instructions, joined per paragraph as they may be split across runs.
    const instructions = new Map<Para | undefined, string[]>();
    const hidden = new Map<Para, string>();
    const coloured = new Map<Para, string>();
    const altSeen = new Set<string>();
    for (const e of descendants(root)) {
      if (e.ns !== 'w' && e.ns !== 'wp' && e.ns !== 'pic' && e.ns !== 'v') continue;
      if (e.ns === 'w' && revisionMarks.has(e.local)) {
        const author = e.attrs['w:author']?.trim();
        if (author) {
          if (!revisionAuthors.has(author)) revisionAuthors.set(author, new Set());
          revisionAuthors.get(author)!.add(label);
        }
        if (e.local in revisionNames) {
          anyRevision = true;
          revisions.set(revisionNames[e.local], (revisions.get(revisionNames[e.local]) ?? 0) + 1);
          const p = paraOf(e);
          if (p) revisionParas.add(p.number);
        }
      } else if (isW(e, 'r')) {
        const text = runText(e);
        const p = paraOf(e);
        if (!text.trim() || !p) continue;
        const rPr = runProps(e);
        if (rPr && on(child(rPr, 'w', 'vanish'))) hidden.set(p, (hidden.get(p) ?? '') + text);
        else if (isPageColoured(e, page)) coloured.set(p, (coloured.get(p) ?? '') + text);
      } else if (isW(e, 'instrText')) {
        const p = paraOf(e);
        if (!instructions.has(p)) instructions.set(p, []);
        instructions.get(p)!.push(allText(e));
      } else if (isW(e, 'fldSimple') && e.attrs['w:instr']) {
        const p = paraOf(e);
        if (!instructions.has(p)) instructions.set(p, []);
        instructions.get(p)!.push(`\u0000${e.attrs['w:instr']}`);
      } else if (isW(e, 'txbxContent')) {
        const text = paragraphsOf(e, false)
          .map((p) => p.text)
          .join(' ')
          .trim();
        const p = paraOf(e);
        if (text)
          out.add({
            kind: 'text-box',
            where: `${label}${p ? `第 ${p.number} 段` : ''}的文本框`,
            excerpt: cut(text),
            advice: '确认文本框里没有姓名、学校等信息；不需要的文本框请删除',
          });
      } else if (
        (e.ns === 'wp' && e.local === 'docPr') ||
        (e.ns === 'pic' && e.local === 'cNvPr') ||
        (e.ns === 'v' && e.attrs.alt)
      ) {
        const text = [e.attrs.descr, e.attrs.title, e.ns === 'v' ? e.attrs.alt : undefined]
          .filter((v): v is string => Boolean(v?.trim()))
          .join(' / ');
        if (!text || altSeen.has(text)) continue;
        altSeen.add(text);
        const p = paraOf(e);
        out.add({
          kind: 'alt-text',
          where: `${label}${p ? `第 ${p.number} 段` : ''}的图片${e.attrs.name ? `「${e.attrs.name}」` : ''}`,
          excerpt: cut(text),
          advice: '右键图片 →「查看替代文字」，删去其中的姓名、学校等信息',
        });
        scanText(text, `${label}图片替代文字`, null);
      }
    }

    if (revisions.size > 0) {
      const counts = [...revisions].map(([kind, n]) => `${kind} ${n}`).join('、');
      out.add({
        kind: 'revision',
        where: `${label}${revisionParas.size ? paragraphsList([...revisionParas].sort((a, b) => a - b)) : ''}`,
        excerpt: `未接受的修订：${counts}`,
        advice: '在 Word「审阅」中接受或拒绝全部修订后再导出；盲审版会原样保留修订（接受与否由你决定）',
      });
    }
    for (const [p, text] of hidden)
      out.add({
        kind: 'hidden-text',
        where: `${label}第 ${p.number} 段`,
        excerpt: cut(text),
        advice: '隐藏文字仍在文件里：选中后取消「字体 → 隐藏」检查，不需要就删除',
      });
    for (const [p, text] of coloured)
      out.add({
        kind: 'page-colour',
        where: `${label}第 ${p.number} 段`,
        excerpt: cut(text),
        advice: '这段文字与页面同色，读者看不见但仍在文件里：改为黑色检查，不需要就删除',
      });
    staleAndLocalFields(instructions, label, out);

    if (type === 'header' || type === 'footer') {
      const text = paras
        .map((p) => p.text)
        .join(' ')
        .trim();
      const words = text.replace(/第|页|共|page|of|[\d\p{P}\p{S}\s]/giu, '');
      if ([...words].length >= 2)
        out.add({
          kind: 'header-footer',
          where: label,
          excerpt: cut(text),
          advice: '确认页眉页脚没有姓名、学号、学校等信息',
        });
    }
    if (type === 'footnotes' || type === 'endnotes') {
      const notes = [...descendants(root)].filter(
        (e) => (isW(e, 'footnote') || isW(e, 'endnote')) && !/separator|continuation/i.test(e.attrs['w:type'] ?? ''),
      );
      const texts = notes
        .map((n) =>
          paragraphsOf(n, false)
            .map((p) => p.text)
            .join(' ')
            .trim(),
        )
        .filter(Boolean);
      if (texts.length)
        out.add({
          kind: 'note',
          where: `${label}，共 ${texts.length} 条`,
          excerpt: cut(texts[0]),
          advice: '逐条确认脚注尾注中没有自引时的「笔者」「本人」等说明、基金号和姓名',
        });
    }

    for (const p of paras)
      scanText(p.text, `${label}第 ${p.number} 段`, type === 'document' ? p : null, type === 'comments');
  }

  for (const [author, where] of revisionAuthors)
    out.add({
      kind: 'revision-author',
      where: `修订作者（${[...where].join('、')}）`,
      excerpt: author,
      advice: '修订会记下作者姓名：接受或拒绝全部修订后，作者名随之消失',
    });
  return anyRevision;

  function scanText(text: string, where: string, para: Para | null, inComment = false): void {
    if (!text) return;
    const section = para?.section ?? null;
    const inSection = section ? `（${sectionNames[section]}）` : '';
    // Names in a comment go with the comments; names in the two sections may be replaced; the rest is the author's.
    const handling = (value: string) =>
      inComment
        ? { fix: 'comments' as const, advice: '盲审版删除批注时一并删除' }
        : section
          ? { fix: 'names' as const, replace: { section, text: value }, advice: '勾选后在盲审版中替换为「＊＊＊」' }
          : { advice: '盲审版不能自动处理此处：请在 Word 中删除或改为「＊＊＊」' };
    for (const term of terms) {
      if (!text.includes(term.text)) continue;
      out.add({
        kind: 'identity',
        where: `${where}${inSection}`,
        excerpt: `${term.label}「${term.text}」：${cut(text)}`,
        ...handling(term.text),
      });
    }
    for (const { label, regex } of patterns)
      for (const m of text.matchAll(regex))
        out.add({ kind: 'pattern', where: `${where}${inSection}`, excerpt: `${label}「${m[0]}」`, ...handling(m[0]) });
  }
}

function staleAndLocalFields(instructions: Map<Para | undefined, string[]>, label: string, out: Collector): void {
  const stale = new Map<string, number[]>();
  for (const [p, pieces] of instructions) {
    // Simple fields are whole; complex ones are joined, several fields in one paragraph then read as one text.
    const fields = pieces.filter((x) => x.startsWith('\u0000')).map((x) => x.slice(1));
    const complex = pieces.filter((x) => !x.startsWith('\u0000')).join('');
    for (const instr of [
      ...fields,
      ...complex.split(/(?=\b(?:TOC|REF|PAGEREF|NOTEREF|HYPERLINK|INCLUDEPICTURE|INCLUDETEXT|LINK)\s)/),
    ]) {
      const word = /^\s*([A-Z]+)/.exec(instr)?.[1] ?? '';
      if (word in staleFieldKinds) {
        if (!stale.has(word)) stale.set(word, []);
        stale.get(word)!.push(p?.number ?? 0);
      }
      const local = localFieldPath.exec(instr);
      if (local)
        out.add({
          kind: 'local-link',
          where: `${label}${p ? `第 ${p.number} 段` : ''}的 ${local[1].toUpperCase()} 域`,
          excerpt: cut(local[2].replace(/\\\\/g, '\\')),
          advice: '这个域指向你电脑上的文件，路径里常有用户名：改为嵌入内容或删除链接',
        });
    }
  }
  for (const [word, numbers] of stale)
    out.add({
      kind: 'stale-field',
      where: `${label}${paragraphsList([...new Set(numbers)].filter(Boolean))}`,
      excerpt: `${staleFieldKinds[word]}（${word}）域 ${numbers.length} 处`,
      advice: '域显示的是上次更新的结果：在 Word 中全选（Ctrl+A）后按 F9 更新域，再检查目录和页码',
    });
}

function checkPackage(parts: PackageParts, out: Collector): void {
  for (const name of parts.names)
    if (/^word\/embeddings\/[^/]+$/.test(name))
      out.add({
        kind: 'embedded',
        where: name,
        excerpt: name.split('/').pop()!,
        advice: '嵌入对象（表格、图表、文档）保存了它自己的文件和属性，可能带有作者信息：改为粘贴为图片',
      });
  for (const [name, root] of parts.xml) {
    if (!name.endsWith('.rels')) continue;
    for (const rel of relationships(root))
      if (rel.external && localTarget.test(rel.target))
        out.add({
          kind: 'local-link',
          where: `${name}（${rel.type}）`,
          excerpt: cut(decodeURIComponentSafe(rel.target)),
          advice:
            rel.type === 'attachedTemplate'
              ? '文档记着你电脑上模板的路径（常含用户名）：在「开发工具 → 文档模板」中改为 Normal 或删除'
              : '链接指向你电脑上的文件，路径里常有用户名：改为嵌入内容或删除链接',
        });
  }
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** Every finding in the package, properties first, then comments, content, and the package itself. */
export function checkParts(parts: PackageParts, identity: Identity): SubmissionCheck {
  const out = new Collector();
  checkProperties(parts, out);
  const hasComments = checkComments(parts, out);
  const hasRevisions = checkContent(parts, identity, out);
  checkPackage(parts, out);
  return { findings: out.findings, hasComments, hasRevisions };
}

export async function checkSubmission(bytes: Uint8Array, identity: Identity): Promise<Result<SubmissionCheck>> {
  const parts = await readPackageParts(bytes);
  if (!parts.ok) return parts;
  return { ok: true, value: checkParts(parts.value, identity) };
}
