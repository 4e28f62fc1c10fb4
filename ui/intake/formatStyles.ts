/**
 * The package parts that decide how the main part's text looks: the style sheet (styles.xml), the theme's
 * fonts, the numbering definitions, the font table and the settings. Each reader takes the part's UTF-8
 * bytes and returns plain data, or throws `XmlMalformed` / `XmlTooLarge` / `FormatPartTooLarge` for a part
 * that cannot be trusted.
 */
import { Utf8Text, XmlStream, type XmlHandler } from './xmlStream';
import {
  readParagraphProperty,
  readRunProperty,
  onOff,
  type AttributeOf,
  type ParagraphLevel,
  type RunLevel,
} from './formatProps';
import type { FontTable } from './fontNames';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const A_NS = 'http://schemas.openxmlformats.org/drawingml/2006/main';
export const R_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const MC_NS = 'http://schemas.openxmlformats.org/markup-compatibility/2006';

/** Far more styles, numbering definitions or fonts than any template holds: past it the part is hostile. */
export const MAX_PART_ITEMS = 20_000;

export class FormatPartTooLarge extends Error {}

export interface StyleDef {
  id: string;
  name: string;
  type: string;
  basedOn: string | null;
  p: ParagraphLevel | null;
  r: RunLevel | null;
}

export interface StyleSheet {
  defaults: { p: ParagraphLevel; r: RunLevel };
  styles: Map<string, StyleDef>;
  /** The style a paragraph without `pStyle` takes ("Normal"), and a run without `rStyle`. */
  defaultParagraph: string | null;
  defaultCharacter: string | null;
}

export const emptyStyleSheet = (): StyleSheet => ({
  defaults: { p: {}, r: {} },
  styles: new Map(),
  defaultParagraph: null,
  defaultCharacter: null,
});

/** A handler over one part: every element reported, text only where asked, attributes by main-namespace name. */
function walk(
  bytes: Uint8Array,
  visit: {
    open(uri: string, local: string, attr: AttributeOf, stream: XmlStream): void;
    close?(uri: string, local: string): void;
    wantText?: () => boolean;
    text?(utf8: Uint8Array, start: number, end: number): void;
  },
): void {
  const handler: XmlHandler = {
    wantText: false,
    open(uri, local) {
      visit.open(uri, local, attr, stream);
      handler.wantText = visit.wantText?.() ?? false;
    },
    close(uri, local) {
      visit.close?.(uri, local);
      handler.wantText = visit.wantText?.() ?? false;
    },
    text(utf8, start, end) {
      visit.text?.(utf8, start, end);
    },
  };
  const stream: XmlStream = new XmlStream(handler);
  const attr: AttributeOf = (local) => stream.attribute(W_NS, local) ?? stream.attributeNamed(`w:${local}`);
  stream.write(bytes);
  stream.end();
}

function counted(count: number): number {
  if (count > MAX_PART_ITEMS) throw new FormatPartTooLarge();
  return count;
}

/**
 * styles.xml: the document defaults and every style with what it sets itself. Properties inside a tracked
 * change of a style (`pPrChange`, `rPrChange`) are the old ones and are passed over.
 */
export function readStyles(bytes: Uint8Array): StyleSheet {
  const sheet = emptyStyleSheet();
  let style: StyleDef | null = null;
  let inDefaults = false;
  let p: ParagraphLevel | null = null;
  let r: RunLevel | null = null;
  let skip = 0;
  walk(bytes, {
    open(uri, local, attr) {
      if (uri !== W_NS) return;
      if (skip > 0 || local === 'pPrChange' || local === 'rPrChange') {
        skip += 1;
        return;
      }
      switch (local) {
        case 'docDefaults':
          inDefaults = true;
          return;
        case 'style':
          counted(sheet.styles.size + 1);
          style = {
            id: attr('styleId') ?? '',
            name: '',
            type: attr('type') ?? 'paragraph',
            basedOn: null,
            p: null,
            r: null,
          };
          if (onOff(attr('default')) && attr('default') !== null) {
            if (style.type === 'paragraph') sheet.defaultParagraph ??= style.id;
            if (style.type === 'character') sheet.defaultCharacter ??= style.id;
          }
          return;
        case 'name':
          if (style) style.name = attr('val') ?? '';
          return;
        case 'basedOn':
          if (style) style.basedOn = attr('val');
          return;
        case 'pPr':
          if (style) p = style.p ??= {};
          else if (inDefaults) p = sheet.defaults.p;
          return;
        case 'rPr':
          // The run properties inside a paragraph's properties are its mark's, not its text's.
          if (p) return;
          if (style) r = style.r ??= {};
          else if (inDefaults) r = sheet.defaults.r;
          return;
        case 'tblPr':
        case 'tblStylePr':
        case 'trPr':
        case 'tcPr':
          // Table styles' conditional formats are not read.
          skip += 1;
          return;
      }
      if (r) readRunProperty(local, attr, r);
      else if (p) readParagraphProperty(local, attr, p);
    },
    close(uri, local) {
      if (uri !== W_NS) return;
      if (skip > 0) {
        skip -= 1;
        return;
      }
      if (local === 'docDefaults') inDefaults = false;
      else if (local === 'style') {
        if (style && style.id !== '' && !sheet.styles.has(style.id)) sheet.styles.set(style.id, style);
        style = null;
      } else if (local === 'pPr') p = null;
      else if (local === 'rPr') r = null;
    },
  });
  return sheet;
}

/** The theme's fonts for East Asian text and for Latin text, minor (body) and major (headings). */
export interface ThemeFonts {
  minor: { latin: string | null; ea: string | null; cs: string | null };
  major: { latin: string | null; ea: string | null; cs: string | null };
}

/** theme1.xml's font scheme. An empty `a:ea` falls back to the script font for simplified Chinese. */
export function readThemeFonts(bytes: Uint8Array): ThemeFonts {
  type Fonts = { latin: string | null; ea: string | null; cs: string | null; hans: string | null };
  const empty = (): Fonts => ({ latin: null, ea: null, cs: null, hans: null });
  const fonts = { minor: empty(), major: empty() };
  let current: Fonts | null = null;
  let seen = 0;
  walk(bytes, {
    open(uri, local, _attr, stream) {
      if (uri !== A_NS) return;
      if (local === 'minorFont') current = fonts.minor;
      else if (local === 'majorFont') current = fonts.major;
      else if (current && (local === 'latin' || local === 'ea' || local === 'cs')) {
        current[local] = stream.attribute('', 'typeface');
      } else if (current && local === 'font') {
        counted((seen += 1));
        if (stream.attribute('', 'script') === 'Hans') current.hans = stream.attribute('', 'typeface');
      }
    },
    close(uri, local) {
      if (uri === A_NS && (local === 'minorFont' || local === 'majorFont')) current = null;
    },
  });
  const finish = (f: Fonts) => ({ latin: f.latin || null, ea: f.ea || f.hans || null, cs: f.cs || null });
  return { minor: finish(fonts.minor), major: finish(fonts.major) };
}

/** The numbering instances (`w:num`) that exist; a paragraph pointing elsewhere shows no number. */
export function readNumbering(bytes: Uint8Array): Set<string> {
  const nums = new Set<string>();
  walk(bytes, {
    open(uri, local, attr) {
      if (uri !== W_NS || local !== 'num') return;
      counted(nums.size + 1);
      const id = attr('numId');
      if (id !== null) nums.add(id.trim());
    },
  });
  return nums;
}

/** fontTable.xml: each font's name and its alternative names. */
export function readFontTable(bytes: Uint8Array): FontTable {
  const fonts = new Map<string, string[]>();
  let current: string[] | null = null;
  walk(bytes, {
    open(uri, local, attr) {
      if (uri !== W_NS) return;
      if (local === 'font') {
        counted(fonts.size + 1);
        const name = attr('name');
        current = name === null ? null : [];
        if (name !== null && current && !fonts.has(name)) fonts.set(name, current);
      } else if (local === 'altName' && current) {
        // Word separates several alternative names with commas.
        for (const alt of (attr('val') ?? '').split(',')) if (alt.trim() !== '') current.push(alt.trim());
      }
    },
    close(uri, local) {
      if (uri === W_NS && local === 'font') current = null;
    },
  });
  // The alternative names name the same family too.
  for (const [name, alts] of [...fonts]) {
    for (const alt of alts) if (!fonts.has(alt)) fonts.set(alt, [name, ...alts.filter((a) => a !== alt)]);
  }
  return fonts;
}

/** settings.xml: whether odd and even pages have headers of their own. */
export function readEvenAndOddHeaders(bytes: Uint8Array): boolean {
  let found = false;
  walk(bytes, {
    open(uri, local, attr) {
      if (uri === W_NS && local === 'evenAndOddHeaders') found = onOff(attr('val'));
    },
  });
  return found;
}

/** A header or footer part: its visible text and whether it shows the page number. */
export interface HeaderPart {
  text: string;
  hasPageField: boolean;
}

/** Longer than any header a reader would quote. */
const MAX_HEADER_TEXT = 200;

/** Field instructions as written in `fldSimple` or between a field's begin and separate marks. */
export class FieldInstructions {
  private readonly open: Array<{ text: Utf8Text; bytes: number; done: boolean }> = [];

  constructor(private readonly onInstruction: (instruction: string) => void) {}

  simple(instr: string | null): void {
    if (instr !== null) this.onInstruction(instr);
  }

  fieldChar(type: string | null): void {
    if (type === 'begin') {
      // Fields nest (a REF inside an IF); a hostile part cannot make the stack grow past its own depth.
      if (this.open.length < 64) this.open.push({ text: new Utf8Text(), bytes: 0, done: false });
      return;
    }
    const top = this.open[this.open.length - 1];
    if (!top) return;
    if (!top.done && (type === 'separate' || type === 'end')) {
      top.done = true;
      this.onInstruction(top.text.take());
    }
    if (type === 'end') this.open.pop();
  }

  get wantsText(): boolean {
    const top = this.open[this.open.length - 1];
    return top !== undefined && !top.done && top.bytes < 512;
  }

  text(utf8: Uint8Array, start: number, end: number): void {
    const top = this.open[this.open.length - 1];
    if (!top || top.done || top.bytes >= 512) return;
    top.bytes += end - start;
    top.text.append(utf8, start, end);
  }
}

/** The field's kind from its instruction: its first word, or a bare bookmark name, which is a REF. */
export function fieldKind(instruction: string): 'toc' | 'seq' | 'ref' | 'pageRef' | 'page' | null {
  const word = instruction.trim().split(/\s+/, 1)[0]?.toUpperCase() ?? '';
  switch (word) {
    case 'TOC':
      return 'toc';
    case 'SEQ':
      return 'seq';
    case 'REF':
      return 'ref';
    case 'PAGEREF':
      return 'pageRef';
    case 'PAGE':
      return 'page';
    default:
      return word.startsWith('_REF') ? 'ref' : null;
  }
}

export function readHeaderPart(bytes: Uint8Array): HeaderPart {
  const paragraphs: string[] = [];
  const text = new Utf8Text();
  let inText = 0;
  let inInstr = 0;
  let hasPageField = false;
  const fields = new FieldInstructions((instruction) => {
    if (fieldKind(instruction) === 'page') hasPageField = true;
  });
  // A text box is written twice, as a drawing and as its fallback picture: only the first is read.
  let fallback = 0;
  walk(bytes, {
    open(uri, local, attr) {
      if (uri === MC_NS && local === 'Fallback') fallback += 1;
      if (uri !== W_NS) return;
      if (local === 't') inText += 1;
      else if (local === 'instrText') inInstr += 1;
      else if (local === 'fldSimple') fields.simple(attr('instr'));
      else if (local === 'fldChar') fields.fieldChar(attr('fldCharType'));
    },
    close(uri, local) {
      if (uri === MC_NS && local === 'Fallback') fallback -= 1;
      if (uri !== W_NS) return;
      if (local === 't') inText -= 1;
      else if (local === 'instrText') inInstr -= 1;
      else if (local === 'p') {
        const line = text.take().replace(/\s+/g, ' ').trim();
        if (line !== '') paragraphs.push(line);
      }
    },
    wantText: () => (inText > 0 && fallback === 0) || (inInstr > 0 && fields.wantsText),
    text(utf8, start, end) {
      if (inInstr > 0) fields.text(utf8, start, end);
      else if (paragraphs.join(' ').length < MAX_HEADER_TEXT) text.append(utf8, start, end);
    },
  });
  return { text: paragraphs.join(' ').slice(0, MAX_HEADER_TEXT), hasPageField };
}

/** A relationship of a part: its id, type (last path segment) and target, resolved against the part's folder. */
export interface PartRelationship {
  id: string;
  type: string;
  target: string;
}

/** The part's relationships; external targets are left out. */
export function readRelationships(bytes: Uint8Array, partPath: string): PartRelationship[] {
  const folder = partPath.slice(0, partPath.lastIndexOf('/') + 1);
  const found: PartRelationship[] = [];
  walk(bytes, {
    open(_uri, local, _attr, stream) {
      if (local !== 'Relationship') return;
      counted(found.length + 1);
      if ((stream.attribute('', 'TargetMode') ?? 'Internal') !== 'Internal') return;
      const id = stream.attribute('', 'Id');
      const type = stream.attribute('', 'Type') ?? '';
      const target = stream.attribute('', 'Target');
      if (id === null || target === null) return;
      const path = resolvePartPath(folder, target);
      if (path !== null) found.push({ id, type: type.slice(type.lastIndexOf('/') + 1), target: path });
    },
  });
  return found;
}

/** A relationship target as a package path, or null when it leaves the package. */
export function resolvePartPath(folder: string, target: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(target.trim());
  } catch {
    return null;
  }
  const segments = (decoded.startsWith('/') ? decoded : folder + decoded).split('/');
  const out: string[] = [];
  for (const segment of segments) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') {
      if (out.length === 0) return null;
      out.pop();
    } else out.push(segment);
  }
  return out.length === 0 ? null : out.join('/');
}
