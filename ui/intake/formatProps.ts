/**
 * Formatting as one level of WordprocessingML writes it (document defaults, a style, or the paragraph or run
 * itself): only what that level sets, in the document's own units. The same elements appear in styles.xml and
 * in the main part, so both read them through `readParagraphProperty` and `readRunProperty`.
 */

/** A font slot: a family name as written, or a theme font (`minorEastAsia`, `majorHAnsi`, …) marked by THEME. */
export type FontSlot = string;
/** Marks a slot that names a theme font; no font name can hold U+0000. */
export const THEME = '\u0000';

export interface RunLevel {
  eastAsia?: FontSlot;
  ascii?: FontSlot;
  /** Half-points. */
  sz?: number;
  b?: boolean;
  i?: boolean;
}

export interface ParagraphLevel {
  jc?: string;
  /** First-line indent: hundredths of a character when `chars` is set and not 0, else twips; hanging is negative. */
  first?: { chars: number; twips: number };
  left?: { chars: number; twips: number };
  line?: { rule: 'auto' | 'exact' | 'atLeast'; value: number };
  before?: number;
  after?: number;
  beforeLines?: number;
  afterLines?: number;
  /** "0" switches numbering off. */
  numId?: string;
  outline?: number;
}

/** Reads an attribute of the element being read, in the main namespace or written "w:" + name. */
export type AttributeOf = (local: string) => string | null;

function integer(text: string | null): number | null {
  if (text === null) return null;
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) ? value : null;
}

/** An on/off property: absent value or "1", "true", "on" is on. */
export function onOff(text: string | null): boolean {
  if (text === null) return true;
  const value = text.trim().toLowerCase();
  return !(value === '0' || value === 'false' || value === 'off' || value === 'none');
}

/** Applies one run property element; true when the element is one. */
export function readRunProperty(local: string, attr: AttributeOf, into: RunLevel): boolean {
  switch (local) {
    case 'rFonts': {
      // A theme font, when named, is the one shown; the explicit name beside it is what it was when saved.
      const eaTheme = attr('eastAsiaTheme');
      const ea = attr('eastAsia');
      if (eaTheme) into.eastAsia = THEME + eaTheme;
      else if (ea !== null) into.eastAsia = ea;
      const asciiTheme = attr('asciiTheme');
      const ascii = attr('ascii');
      if (asciiTheme) into.ascii = THEME + asciiTheme;
      else if (ascii !== null) into.ascii = ascii;
      return true;
    }
    case 'sz': {
      const value = integer(attr('val'));
      if (value !== null && value > 0) into.sz = value;
      return true;
    }
    case 'b':
      into.b = onOff(attr('val'));
      return true;
    case 'i':
      into.i = onOff(attr('val'));
      return true;
    default:
      return false;
  }
}

function indent(chars: string | null, twips: string | null, sign: number): { chars: number; twips: number } {
  return { chars: sign * (integer(chars) ?? 0), twips: sign * (integer(twips) ?? 0) };
}

/** Applies one paragraph property element; true when the element is one. */
export function readParagraphProperty(local: string, attr: AttributeOf, into: ParagraphLevel): boolean {
  switch (local) {
    case 'jc': {
      const value = attr('val');
      if (value) into.jc = value;
      return true;
    }
    case 'ind': {
      const hanging = attr('hanging');
      const hangingChars = attr('hangingChars');
      if (hanging !== null || hangingChars !== null) into.first = indent(hangingChars, hanging, -1);
      else {
        const first = attr('firstLine');
        const firstChars = attr('firstLineChars');
        if (first !== null || firstChars !== null) into.first = indent(firstChars, first, 1);
      }
      const left = attr('left') ?? attr('start');
      const leftChars = attr('leftChars') ?? attr('startChars');
      if (left !== null || leftChars !== null) into.left = indent(leftChars, left, 1);
      return true;
    }
    case 'spacing': {
      const line = integer(attr('line'));
      if (line !== null) {
        const rule = attr('lineRule');
        into.line = { rule: rule === 'exact' || rule === 'atLeast' ? rule : 'auto', value: line };
      }
      const before = integer(attr('before'));
      if (before !== null) into.before = before;
      const after = integer(attr('after'));
      if (after !== null) into.after = after;
      const beforeLines = integer(attr('beforeLines'));
      if (beforeLines !== null) into.beforeLines = beforeLines;
      const afterLines = integer(attr('afterLines'));
      if (afterLines !== null) into.afterLines = afterLines;
      return true;
    }
    case 'numId': {
      const value = attr('val');
      if (value !== null) into.numId = value.trim();
      return true;
    }
    case 'outlineLvl': {
      const value = integer(attr('val'));
      if (value !== null) into.outline = value;
      return true;
    }
    default:
      return false;
  }
}

/** Run properties of `over` laid on `under`: each set property replaces the one below. */
export function layRun(under: RunLevel, over: RunLevel | null | undefined): RunLevel {
  return over ? { ...under, ...over } : under;
}

/** Paragraph properties of `over` laid on `under`. */
export function layParagraph(under: ParagraphLevel, over: ParagraphLevel | null | undefined): ParagraphLevel {
  return over ? { ...under, ...over } : under;
}

/** The paragraph-level elements read by `readParagraphProperty`, and the run-level ones. */
export const PARAGRAPH_PROPERTIES = ['jc', 'ind', 'spacing', 'numId', 'outlineLvl'] as const;
export const RUN_PROPERTIES = ['rFonts', 'sz', 'b', 'i'] as const;
