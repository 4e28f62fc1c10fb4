/**
 * What the analysis reads from the main document part, gathered as the XML streams past: each
 * paragraph's text and properties, the drawings and pictures, and the tables (nested ones included). Only the paragraph facts are kept, so memory follows the document's text, not its markup.
 */
import { MAX_MARKUP_BYTES, Utf8Text, XmlStream, XmlTooLarge, utf16Length, type XmlHandler } from './xmlStream';
import type { ParagraphFacts } from './analyzeText';
import { FORMAT_ELEMENTS, FormatCollector, type MainFormatFacts } from './formatFacts';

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
  /** The formatting written in the part, when the reader was asked to gather it. */
  format?: MainFormatFacts;
}

interface OpenParagraph {
  facts: ParagraphFacts;
  /** Its text so far, decoded once the paragraph ends. */
  text: Utf8Text;
  /** Depth of its first `pPr` while that element is open; -1 before it and after it closes. */
  propsDepth: number;
  styleSeen: boolean;
  outlineSeen: boolean;
}

/** The elements of the main namespace the analysis reads; the reader is told of no others. */
const WANTED = new Set(['p', 't', 'br', 'cr', 'pPr', 'pStyle', 'outlineLvl', 'drawing', 'pict', 'tbl']);

/** A line break inside a paragraph, kept in its text so the review ends the line's sentence there. */
const LINE_BREAK = new Uint8Array([0x0a]);

export class MainPartReader implements XmlHandler {
  wantText = false;
  private readonly xml = new XmlStream(this);
  private readonly format: FormatCollector | null;
  private readonly paragraphs: ParagraphFacts[] = [];
  private openParagraphs: OpenParagraph[] = [];
  private textDepth = 0;
  private textChars = 0;
  private figures = 0;
  private tables = 0;
  /** One text per level of paragraphs open inside each other, used again by the next paragraph there. */
  private readonly texts: Utf8Text[] = [];

  /** With `format`, the paragraphs' and runs' formatting and the sections are gathered too. */
  constructor(options: { format?: boolean } = {}) {
    this.format = options.format ? new FormatCollector(this.xml) : null;
  }

  /** Feeds the next piece of the part's UTF-8 bytes. Throws `XmlMalformed`, `XmlTooLarge` or `DocumentTooLarge`. */
  write(chunk: Uint8Array): void {
    this.xml.write(chunk);
  }

  /** The facts, once the whole part has been written. */
  finish(): MainPartFacts {
    this.xml.end();
    const facts: MainPartFacts = {
      paragraphs: this.paragraphs,
      tableCount: this.tables,
      figureCount: this.figures,
    };
    if (this.format) facts.format = this.format.finish();
    return facts;
  }

  wants(uri: string, local: string): boolean {
    return uri === W_NS && (WANTED.has(local) || (this.format !== null && FORMAT_ELEMENTS.has(local)));
  }

  open(_uri: string, local: string): void {
    if (this.format) {
      this.format.openElement(local);
      if (local === 'instrText') this.wantText = this.format.wantsInstructionText;
    }
    switch (local) {
      case 'p':
        // Below the root only, as the analysis reads paragraphs.
        if (this.xml.depth === 1) return;
        if (this.paragraphs.length >= MAX_PARAGRAPHS) throw new DocumentTooLarge();
        this.openParagraphs.push({
          facts: { rawText: '', hasProps: false, style: null, outline: null },
          text: (this.texts[this.openParagraphs.length] ??= new Utf8Text()),
          propsDepth: -1,
          styleSeen: false,
          outlineSeen: false,
        });
        this.paragraphs.push(this.openParagraphs[this.openParagraphs.length - 1].facts);
        this.format?.paragraphOpened(this.paragraphs.length - 1);
        return;
      case 't':
        this.textDepth += 1;
        this.wantText = this.openParagraphs.length > 0;
        return;
      case 'br':
      case 'cr':
        // Every open paragraph gathers the text inside it, the break with it.
        for (const p of this.openParagraphs) p.text.append(LINE_BREAK, 0, 1);
        return;
      case 'pPr':
        for (const p of this.openParagraphs) {
          if (p.facts.hasProps) continue;
          p.facts.hasProps = true;
          p.propsDepth = this.xml.depth;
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
      case 'tbl':
        this.tables += 1;
        return;
    }
  }

  close(_uri: string, local: string): void {
    if (this.format) {
      this.format.closeElement(local);
      if (local === 'instrText') this.wantText = false;
    }
    if (local === 'p' && this.xml.depth > 1) {
      const p = this.openParagraphs.pop()!;
      p.facts.rawText = p.text.take();
      this.format?.paragraphClosed();
    } else if (local === 't') {
      this.textDepth -= 1;
      this.wantText = this.textDepth > 0 && this.openParagraphs.length > 0;
    } else if (local === 'pPr') {
      for (const p of this.openParagraphs) if (p.propsDepth === this.xml.depth) p.propsDepth = -1;
    }
  }

  text(utf8: Uint8Array, start: number, end: number): void {
    if (this.textDepth === 0) {
      // Only a field instruction's text is wanted outside text elements.
      this.format?.instructionText(utf8, start, end);
      return;
    }
    const units = utf16Length(utf8, start, end) * this.textDepth;
    this.textChars += units;
    if (this.textChars > MAX_TEXT_CHARS) throw new DocumentTooLarge();
    this.format?.advance(units);
    for (const p of this.openParagraphs) for (let k = 0; k < this.textDepth; k += 1) p.text.append(utf8, start, end);
  }

  /** The attribute in the main namespace, or else the one written "w:" + name. */
  private wordAttribute(local: string): string | null {
    return this.xml.attribute(W_NS, local) ?? this.xml.attributeNamed(`w:${local}`);
  }
}

export { MAX_MARKUP_BYTES, XmlTooLarge };
