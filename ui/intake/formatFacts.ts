/**
 * The formatting the main part writes on its paragraphs and runs, gathered while the part streams past: per
 * paragraph its style and own properties, per run its character style, own properties and where its text
 * lies in the paragraph's text; the section properties; the fields whose results Word caches. Nothing is
 * resolved here: that needs the style sheet, which is another part (formatResolve.ts).
 */
import { FieldInstructions, R_NS, W_NS, fieldKind } from './formatStyles';
import {
  readParagraphProperty,
  readRunProperty,
  onOff,
  type AttributeOf,
  type ParagraphLevel,
  type RunLevel,
} from './formatProps';
import type { XmlStream } from './xmlStream';

export interface RunFacts {
  style: string | null;
  props: RunLevel | null;
  /** Its text's place in the paragraph's text, in UTF-16 units. */
  start: number;
  end: number;
}

export interface ParagraphFormat {
  style: string | null;
  props: ParagraphLevel | null;
  runs: RunFacts[];
}

export interface SectionFacts {
  /** The index of the section's last paragraph element; -1 for the body's final section, which runs to the end. */
  last: number;
  pageWidth: number | null;
  pageHeight: number | null;
  margins: Partial<Record<'top' | 'bottom' | 'left' | 'right' | 'header' | 'footer' | 'gutter', number>>;
  pageNumberFormat: string | null;
  pageNumberStart: number | null;
  titlePage: boolean;
  gridType: string | null;
  linePitch: number | null;
  /** Relationship ids of the header and footer parts, by type ("default", "first", "even"). */
  headers: Record<string, string>;
  footers: Record<string, string>;
}

export interface FieldCounts {
  toc: number;
  seq: number;
  ref: number;
  pageRef: number;
}

export interface MainFormatFacts {
  paragraphs: ParagraphFormat[];
  sections: SectionFacts[];
  fields: FieldCounts;
}

/** What one property element's start tag sets, and a short id for it. */
interface PropertyNote {
  id: string;
  entries: [string, unknown][];
}

/** A start tag's notes, as a run property and as a paragraph property (w:spacing is both). */
interface TagNotes {
  run?: PropertyNote | null;
  paragraph?: PropertyNote | null;
}

/** A tracked change's element holds the properties as they were before it: never the ones shown. */
const CHANGES = ['pPrChange', 'rPrChange', 'sectPrChange'];
const SECTION_PARTS = new Set([
  'pgSz',
  'pgMar',
  'pgNumType',
  'titlePg',
  'docGrid',
  'headerReference',
  'footerReference',
]);

/** The main-namespace elements the collector is told of, beside those the text reader wants. */
export const FORMAT_ELEMENTS: ReadonlySet<string> = new Set([
  'pPr',
  'r',
  'pStyle',
  'rStyle',
  'jc',
  'ind',
  'spacing',
  'numId',
  'outlineLvl',
  'rFonts',
  'sz',
  'b',
  'i',
  'sectPr',
  'fldSimple',
  'fldChar',
  'instrText',
  ...CHANGES,
  ...SECTION_PARTS,
]);

/** Far more sections than a document has; a hostile part gets no more. */
const MAX_SECTIONS = 10_000;
/** Runs kept per paragraph; a paragraph of more is read by its first ones. */
const MAX_RUNS = 2_000;

interface OpenRun {
  facts: RunFacts;
  /** The notes of the properties read into it, in order: equal keys mean equal properties. */
  key: string;
  depth: number;
}

interface OpenParagraph {
  facts: ParagraphFormat;
  key: string;
  index: number;
  depth: number;
  /** Its text's length so far, in UTF-16 units. */
  length: number;
  /** Depth of its own `pPr` while open, else -1. */
  propsDepth: number;
}

export class FormatCollector {
  private readonly paragraphs: ParagraphFormat[] = [];
  private readonly sections: SectionFacts[] = [];
  private readonly fields: FieldCounts = { toc: 0, seq: 0, ref: 0, pageRef: 0 };
  private readonly open: OpenParagraph[] = [];
  private readonly runs: OpenRun[] = [];
  private skipDepth = -1;
  private section: SectionFacts | null = null;
  private sectionDepth = -1;
  private instrDepth = 0;
  /** Run and paragraph properties met so far, one object per distinct set, so that resolution can cache by object. */
  private readonly runProps = new Map<string, RunLevel>();
  private readonly paragraphProps = new Map<string, ParagraphLevel>();
  private notes = 0;
  private readonly instructions = new FieldInstructions((instruction) => {
    const kind = fieldKind(instruction);
    if (kind && kind !== 'page') this.fields[kind] += 1;
  });

  constructor(private readonly xml: XmlStream) {}

  private readonly attr: AttributeOf = (local) =>
    this.xml.attribute(W_NS, local) ?? this.xml.attributeNamed(`w:${local}`);

  /** A paragraph element the text reader took, with its index among them. */
  paragraphOpened(index: number): void {
    const facts: ParagraphFormat = { style: null, props: null, runs: [] };
    this.paragraphs.push(facts);
    this.open.push({ facts, key: '', index, depth: this.xml.depth, length: 0, propsDepth: -1 });
  }

  paragraphClosed(): void {
    const closing = this.open.pop();
    // Runs left open by a paragraph are closed with it (the part is well-formed, so none is).
    while (this.runs.length > 0 && closing && this.runs[this.runs.length - 1].depth > closing.depth) this.runs.pop();
  }

  /** Text of `units` UTF-16 units added to every open paragraph's text. */
  advance(units: number): void {
    for (const p of this.open) p.length += units;
  }

  get wantsInstructionText(): boolean {
    return this.instrDepth > 0 && this.instructions.wantsText;
  }

  instructionText(utf8: Uint8Array, start: number, end: number): void {
    this.instructions.text(utf8, start, end);
  }

  openElement(local: string): void {
    if (this.skipDepth >= 0) return;
    const depth = this.xml.depth;
    if (this.section) {
      if (local === 'sectPrChange') this.skipDepth = depth;
      else this.readSection(local);
      return;
    }
    const paragraph = this.open[this.open.length - 1];
    switch (local) {
      case 'r':
        if (paragraph) {
          this.runs.push({ facts: { style: null, props: null, start: paragraph.length, end: 0 }, key: '', depth });
        }
        return;
      case 'pPr':
        if (paragraph && paragraph.propsDepth < 0 && depth === paragraph.depth + 1) paragraph.propsDepth = depth;
        return;
      case 'pPrChange':
      case 'rPrChange':
      case 'sectPrChange':
        this.skipDepth = depth;
        return;
      case 'sectPr':
        if (this.sections.length < MAX_SECTIONS) this.openSection(paragraph, depth);
        return;
      case 'fldSimple':
        this.instructions.simple(this.attr('instr'));
        return;
      case 'fldChar':
        this.instructions.fieldChar(this.attr('fldCharType'));
        return;
      case 'instrText':
        this.instrDepth += 1;
        return;
    }
    // A paragraph's own properties are children of its pPr (numbering one level deeper, in numPr); deeper
    // ones are its mark's run properties. A run's are children of its rPr.
    if (paragraph && paragraph.propsDepth >= 0) {
      const own = depth === paragraph.propsDepth + 1 || (local === 'numId' && depth === paragraph.propsDepth + 2);
      if (!own) return;
      if (local === 'pStyle') paragraph.facts.style ??= this.attr('val');
      else this.apply(paragraph, this.noted(false, local));
      return;
    }
    const run = this.runs[this.runs.length - 1];
    if (run && depth === run.depth + 2) {
      if (local === 'rStyle') run.facts.style ??= this.attr('val');
      else this.apply(run, this.noted(true, local));
    }
  }

  private apply(target: { facts: { props: object | null }; key: string }, note: PropertyNote | null): void {
    if (!note) return;
    const props = (target.facts.props ??= {}) as Record<string, unknown>;
    for (const [name, value] of note.entries) props[name] = value;
    target.key += note.id;
  }

  private openSection(paragraph: OpenParagraph | undefined, depth: number): void {
    this.section = {
      last: paragraph && paragraph.propsDepth >= 0 ? paragraph.index : -1,
      pageWidth: null,
      pageHeight: null,
      margins: {},
      pageNumberFormat: null,
      pageNumberStart: null,
      titlePage: false,
      gridType: null,
      linePitch: null,
      headers: {},
      footers: {},
    };
    this.sectionDepth = depth;
  }

  /**
   * What a property element sets, read once per distinct start tag: Word writes the same few tags over and
   * over, and reading their attributes is most of the cost of gathering the formatting.
   */
  private noted(forRun: boolean, local: string): PropertyNote | null {
    const tagNotes = this.xml.tagNote as TagNotes | undefined;
    const known = forRun ? tagNotes?.run : tagNotes?.paragraph;
    if (known !== undefined) return known;
    const values: RunLevel & ParagraphLevel = {};
    const read = forRun ? readRunProperty(local, this.attr, values) : readParagraphProperty(local, this.attr, values);
    const note = read ? { id: `${(this.notes += 1)},`, entries: Object.entries(values) } : null;
    const notes = tagNotes ?? {};
    if (forRun) notes.run = note;
    else notes.paragraph = note;
    this.xml.noteTag(notes);
    return note;
  }

  closeElement(local: string): void {
    const depth = this.xml.depth;
    if (this.skipDepth >= 0) {
      if (depth === this.skipDepth) this.skipDepth = -1;
      return;
    }
    if (this.section) {
      if (local === 'sectPr' && depth === this.sectionDepth) {
        this.sections.push(this.section);
        this.section = null;
      }
      return;
    }
    if (local === 'r') {
      const run = this.runs[this.runs.length - 1];
      if (!run || depth !== run.depth) return;
      this.runs.pop();
      const owner = this.open[this.open.length - 1];
      if (!owner) return;
      run.facts.end = owner.length;
      if (run.facts.props) run.facts.props = this.shared(this.runProps, run.key, run.facts.props);
      if (run.facts.end > run.facts.start && owner.facts.runs.length < MAX_RUNS) owner.facts.runs.push(run.facts);
    } else if (local === 'pPr') {
      const paragraph = this.open[this.open.length - 1];
      if (!paragraph || depth !== paragraph.propsDepth) return;
      paragraph.propsDepth = -1;
      if (paragraph.facts.props) {
        paragraph.facts.props = this.shared(this.paragraphProps, paragraph.key, paragraph.facts.props);
      }
    } else if (local === 'instrText') this.instrDepth -= 1;
  }

  finish(): MainFormatFacts {
    return { paragraphs: this.paragraphs, sections: this.sections, fields: this.fields };
  }

  /** One object per distinct set of properties, found by the notes that made it. */
  private shared<T extends object>(known: Map<string, T>, key: string, props: T): T | null {
    if (key === '') return null;
    const seen = known.get(key);
    if (seen) return seen;
    known.set(key, props);
    return props;
  }

  private readSection(local: string): void {
    const section = this.section!;
    const number = (name: string) => {
      const value = Number.parseInt(this.attr(name) ?? '', 10);
      return Number.isFinite(value) ? value : null;
    };
    switch (local) {
      case 'pgSz':
        section.pageWidth = number('w');
        section.pageHeight = number('h');
        return;
      case 'pgMar':
        for (const side of ['top', 'bottom', 'left', 'right', 'header', 'footer', 'gutter'] as const) {
          const value = number(side);
          if (value !== null) section.margins[side] = value;
        }
        return;
      case 'pgNumType':
        section.pageNumberFormat = this.attr('fmt');
        section.pageNumberStart = number('start');
        return;
      case 'titlePg':
        section.titlePage = onOff(this.attr('val'));
        return;
      case 'docGrid':
        section.gridType = this.attr('type');
        section.linePitch = number('linePitch');
        return;
      case 'headerReference':
      case 'footerReference': {
        const id = this.xml.attribute(R_NS, 'id') ?? this.xml.attributeNamed('r:id');
        const type = this.attr('type') ?? 'default';
        if (id !== null) (local === 'headerReference' ? section.headers : section.footers)[type] = id;
        return;
      }
    }
  }
}
