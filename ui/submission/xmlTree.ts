/**
 * A small element tree of one package part, built with the app's own streaming XML reader, which checks
 * well-formedness and refuses document type declarations (the only way into entity expansion). Only the
 * attributes the check reads are kept, so a tree costs little more than the part's text.
 */
import { XmlStream, Utf8Text, type XmlHandler } from '../intake/xmlStream';

export interface XmlElement {
  /** The namespace as the check knows it: "w" for either WordprocessingML namespace, else the URI. */
  ns: string;
  local: string;
  attrs: Record<string, string>;
  children: XmlNode[];
  parent: XmlElement | null;
}
export type XmlNode = XmlElement | string;

const W_URIS = new Set([
  'http://schemas.openxmlformats.org/wordprocessingml/2006/main',
  'http://purl.oclc.org/ooxml/wordprocessingml/main',
]);
const WP_URIS = new Set([
  'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing',
  'http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing',
]);
const PIC_URIS = new Set([
  'http://schemas.openxmlformats.org/drawingml/2006/picture',
  'http://purl.oclc.org/ooxml/drawingml/picture',
]);
const MC_URI = 'http://schemas.openxmlformats.org/markup-compatibility/2006';

/** Short names for the namespaces the check reads. */
function shortNs(uri: string): string {
  if (W_URIS.has(uri)) return 'w';
  if (WP_URIS.has(uri)) return 'wp';
  if (PIC_URIS.has(uri)) return 'pic';
  if (uri === MC_URI) return 'mc';
  if (uri === 'urn:schemas-microsoft-com:vml') return 'v';
  return uri;
}

/**
 * The attributes the check reads, by element: asking for every attribute of every element would cost more
 * than the parse. Word attributes are kept under "w:" and their local name.
 */
const revisionAuthor = ['author'];
const WORD_ATTRS: Record<string, string[]> = {
  pStyle: ['val'],
  outlineLvl: ['val'],
  vanish: ['val'],
  highlight: ['val'],
  color: ['val'],
  background: ['color'],
  shd: ['fill'],
  fldSimple: ['instr'],
  comment: ['author', 'id'],
  footnote: ['type'],
  endnote: ['type'],
  ...Object.fromEntries(
    [
      'ins',
      'del',
      'moveFrom',
      'moveTo',
      'rPrChange',
      'pPrChange',
      'sectPrChange',
      'tblPrChange',
      'tblGridChange',
      'trPrChange',
      'tcPrChange',
      'tblPrExChange',
      'numberingChange',
      'cellIns',
      'cellDel',
      'cellMerge',
      'moveFromRangeStart',
      'moveToRangeStart',
    ].map((name) => [name, revisionAuthor]),
  ),
};
const PLAIN_ATTRS: Record<string, string[]> = {
  Relationship: ['Id', 'Type', 'Target', 'TargetMode'],
  docPr: ['descr', 'title', 'name'],
  cNvPr: ['descr', 'title', 'name'],
  shape: ['alt'],
  property: ['name'],
};
const W15_URI = 'http://schemas.microsoft.com/office/word/2012/wordml';

/** A part with more elements than any real document holds. */
export class PartTooLarge extends Error {}

class TreeBuilder implements XmlHandler {
  wantText = true;
  readonly root: XmlElement = { ns: '', local: '#document', attrs: {}, children: [], parent: null };
  private current = this.root;
  private readonly buffer = new Utf8Text();
  private pending = false;
  readonly xml = new XmlStream(this);

  constructor(private readonly budget: { elements: number }) {}

  open(uri: string, local: string): void {
    this.flush();
    if (--this.budget.elements < 0) throw new PartTooLarge();
    const attrs: Record<string, string> = {};
    if (W_URIS.has(uri)) {
      for (const name of WORD_ATTRS[local] ?? []) {
        const value = this.xml.attribute(uri, name) ?? this.xml.attributeNamed(`w:${name}`);
        if (value !== null) attrs[`w:${name}`] = value;
      }
    } else {
      for (const name of PLAIN_ATTRS[local] ?? []) {
        const value = this.xml.attribute('', name);
        if (value !== null) attrs[name] = value;
      }
      if (local === 'person') {
        const author = this.xml.attribute(W15_URI, 'author');
        if (author !== null) attrs['w15:author'] = author;
      }
    }
    const element: XmlElement = { ns: shortNs(uri), local, attrs, children: [], parent: this.current };
    this.current.children.push(element);
    this.current = element;
  }

  close(): void {
    this.flush();
    this.current = this.current.parent ?? this.root;
  }

  text(utf8: Uint8Array, start: number, end: number): void {
    this.buffer.append(utf8, start, end);
    this.pending = true;
  }

  private flush(): void {
    if (!this.pending) return;
    this.pending = false;
    const text = this.buffer.take();
    if (text) this.current.children.push(text);
  }
}

/** The part's root element; throws `XmlMalformed`, `XmlTooLarge` or `PartTooLarge`. */
export function parseXml(bytes: Uint8Array, budget: { elements: number }): XmlElement {
  const builder = new TreeBuilder(budget);
  builder.xml.write(bytes);
  builder.xml.end();
  const root = builder.root.children.find((child): child is XmlElement => typeof child !== 'string');
  if (!root) throw new PartTooLarge();
  root.parent = null;
  return root;
}

/** Every element below `root` in document order, skipping the fallback copies of alternate content. */
export function* descendants(root: XmlElement): Generator<XmlElement> {
  const stack: XmlElement[] = [];
  for (let k = root.children.length - 1; k >= 0; k--) {
    const c = root.children[k];
    if (typeof c !== 'string') stack.push(c);
  }
  while (stack.length) {
    const e = stack.pop()!;
    // A shape is written twice, once for new readers and once as a fallback; reading both would report
    // every text box and picture twice.
    if (e.ns === 'mc' && e.local === 'Fallback') continue;
    yield e;
    for (let k = e.children.length - 1; k >= 0; k--) {
      const c = e.children[k];
      if (typeof c !== 'string') stack.push(c);
    }
  }
}

export const isW = (e: XmlElement, local: string) => e.ns === 'w' && e.local === local;

/** The text of the `w:t` elements below, not counting those of paragraphs nested inside (text boxes). */
export function paragraphText(p: XmlElement, textElement = 't'): string {
  let text = '';
  const walk = (e: XmlElement) => {
    for (const c of e.children) {
      if (typeof c === 'string') {
        if (isW(e, textElement)) text += c;
      } else if (!(c.ns === 'w' && c.local === 'p') && !(c.ns === 'mc' && c.local === 'Fallback')) walk(c);
    }
  };
  walk(p);
  return text;
}

/** All character content below the element. */
export function allText(e: XmlElement): string {
  let text = '';
  for (const c of e.children) text += typeof c === 'string' ? c : allText(c);
  return text;
}

export function ancestor(e: XmlElement, test: (a: XmlElement) => boolean): XmlElement | null {
  for (let a = e.parent; a; a = a.parent) if (test(a)) return a;
  return null;
}

export function child(e: XmlElement, ns: string, local: string): XmlElement | undefined {
  return e.children.find((c): c is XmlElement => typeof c !== 'string' && c.ns === ns && c.local === local);
}
