/**
 * What the analysis reads from the main document part, gathered as the XML streams past: each
 * paragraph's text and properties, the drawings and pictures, and the tables as written with the "w"
 * prefix. Only the paragraph facts are kept, so memory follows the document's text, not its markup.
 */
import { MAX_MARKUP_CHARS, XmlStream, XmlTooLarge, type XmlHandler } from './xmlStream';
import type { ParagraphFacts } from './analyzeText';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

/** Far beyond any thesis (a long doctoral thesis has some 20,000 paragraphs and 600,000 characters). */
export const MAX_PARAGRAPHS = 200_000;
export const MAX_TEXT_CHARS = 5_000_000;

/** The document holds more than any thesis; reading on would only cost time and memory. */
export class DocumentTooLarge extends Error {}

export interface MainPartFacts {
  paragraphs: ParagraphFacts[];
  tableCount: number;
  figureCount: number;
}

interface OpenParagraph {
  facts: ParagraphFacts;
  /** Depth of its first `pPr` while that element is open; -1 before it and after it closes. */
  propsDepth: number;
  styleSeen: boolean;
  outlineSeen: boolean;
}

// Counted on the raw text, as written: the table start tag with the "w" prefix, and any declaration.
const TABLE_START = /<w:tbl[\t-\r \u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF>]/g;
const DECLARATION = /<!(DOCTYPE|ENTITY)/i;
const RAW_OVERLAP = 8;
const TABLE_OVERLAP = 6;

export class MainPartReader implements XmlHandler {
  wantText = false;
  private readonly xml = new XmlStream(this);
  private readonly paragraphs: ParagraphFacts[] = [];
  private openParagraphs: OpenParagraph[] = [];
  private depth = 0;
  private textDepth = 0;
  private textChars = 0;
  private figures = 0;
  private tables = 0;
  private declared = false;
  private tail = '';

  /** Feeds the next piece of the part's text. Throws `XmlMalformed`, `XmlTooLarge` or `DocumentTooLarge`. */
  write(chunk: string): void {
    this.scanRaw(chunk);
    if (this.declared) return;
    this.xml.write(chunk);
  }

  /** The facts, once the whole part has been written; null when it declares a document type. */
  finish(): MainPartFacts | null {
    if (this.declared) return null;
    this.xml.end();
    return { paragraphs: this.paragraphs, tableCount: this.tables, figureCount: this.figures };
  }

  /** Whether a document type declaration was seen; nothing is parsed after one. */
  get refused(): boolean {
    return this.declared;
  }

  private scanRaw(chunk: string): void {
    // Searched in the piece itself, not joined to what came before (a copy of every piece), and across the
    // seam: a match there starts in the tail and ends in this piece; one inside the tail alone was counted.
    const tail = this.tail;
    const seam = tail + chunk.slice(0, RAW_OVERLAP);
    TABLE_START.lastIndex = Math.max(0, tail.length - TABLE_OVERLAP);
    for (let m = TABLE_START.exec(seam); m && m.index < tail.length; m = TABLE_START.exec(seam)) this.tables += 1;
    TABLE_START.lastIndex = 0;
    while (TABLE_START.exec(chunk)) this.tables += 1;
    if (DECLARATION.test(seam) || DECLARATION.test(chunk)) this.declared = true;
    this.tail = chunk.length >= RAW_OVERLAP ? chunk.slice(-RAW_OVERLAP) : (tail + chunk).slice(-RAW_OVERLAP);
  }

  open(uri: string, local: string): void {
    this.depth += 1;
    if (uri !== W_NS) return;
    switch (local) {
      case 'p':
        // Below the root only, as the analysis reads paragraphs.
        if (this.depth === 1) return;
        if (this.paragraphs.length >= MAX_PARAGRAPHS) throw new DocumentTooLarge();
        this.openParagraphs.push({
          facts: { rawText: '', hasProps: false, style: null, outline: null },
          propsDepth: -1,
          styleSeen: false,
          outlineSeen: false,
        });
        this.paragraphs.push(this.openParagraphs[this.openParagraphs.length - 1].facts);
        return;
      case 't':
        this.textDepth += 1;
        this.wantText = this.openParagraphs.length > 0;
        return;
      case 'pPr':
        for (const p of this.openParagraphs) {
          if (p.facts.hasProps) continue;
          p.facts.hasProps = true;
          p.propsDepth = this.depth;
        }
        return;
      case 'pStyle':
        for (const p of this.openParagraphs) {
          if (p.propsDepth < 0 || p.styleSeen) continue;
          p.styleSeen = true;
          p.facts.style = this.wordAttribute('val');
        }
        return;
      case 'outlineLvl':
        for (const p of this.openParagraphs) {
          if (p.propsDepth < 0 || p.outlineSeen) continue;
          p.outlineSeen = true;
          p.facts.outline = this.wordAttribute('val');
        }
        return;
      case 'drawing':
      case 'pict':
        this.figures += 1;
        return;
    }
  }

  close(uri: string, local: string): void {
    if (uri === W_NS) {
      if (local === 'p' && this.depth > 1) this.openParagraphs.pop();
      else if (local === 't') {
        this.textDepth -= 1;
        this.wantText = this.textDepth > 0 && this.openParagraphs.length > 0;
      } else if (local === 'pPr') {
        for (const p of this.openParagraphs) if (p.propsDepth === this.depth) p.propsDepth = -1;
      }
    }
    this.depth -= 1;
  }

  text(chunk: string): void {
    this.textChars += chunk.length * this.textDepth;
    if (this.textChars > MAX_TEXT_CHARS) throw new DocumentTooLarge();
    for (const p of this.openParagraphs) for (let k = 0; k < this.textDepth; k += 1) p.facts.rawText += chunk;
  }

  /** The attribute in the main namespace, or else the one written "w:" + name. */
  private wordAttribute(local: string): string | null {
    return this.xml.attribute(W_NS, local) ?? this.xml.attributeNamed(`w:${local}`);
  }
}

export { MAX_MARKUP_CHARS, XmlTooLarge };
