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
  /** Set when the paragraph holds a SEQ field: a caption numbered by Word. */
  seq?: true;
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

/** What one property element's start tag sets, and a small number for it. */
interface PropertyNote {
  id: number;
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
  style: string | null;
  /** The set of properties read into it so far (see `PropertySets`). */
  set: number;
  start: number;
  depth: number;
}

interface OpenParagraph {
  facts: ParagraphFormat;
  set: number;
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
  private readonly runSets = new PropertySets<RunLevel>();
  private readonly paragraphSets = new PropertySets<ParagraphLevel>();
  private notes = 0;
  private readonly instructions = new FieldInstructions((instruction) => {
    const kind = fieldKind(instruction);
    if (kind && kind !== 'page') this.fields[kind] += 1;
    const paragraph = this.open[this.open.length - 1];
    if (kind === 'seq' && paragraph) paragraph.facts.seq = true;
  });

  constructor(private readonly xml: XmlStream) {}

  private readonly attr: AttributeOf = (local) =>
    this.xml.attribute(W_NS, local) ?? this.xml.attributeNamed(`w:${local}`);

  /** A paragraph element the text reader took, with its index among them. */
  paragraphOpened(index: number): void {
    const facts: ParagraphFormat = { style: null, props: null, runs: [] };
    this.paragraphs.push(facts);
    this.open.push({ facts, set: 0, index, depth: this.xml.depth, length: 0, propsDepth: -1 });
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
          this.runs.push({ style: null, set: 0, start: paragraph.length, depth });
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
      else {
        const note = this.noted(false, local);
        if (note) paragraph.set = this.paragraphSets.add(paragraph.set, note);
      }
      return;
    }
    const run = this.runs[this.runs.length - 1];
    if (run && depth === run.depth + 2) {
      if (local === 'rStyle') run.style ??= this.attr('val');
      else {
        const note = this.noted(true, local);
        if (note) run.set = this.runSets.add(run.set, note);
      }
    }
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
    const note = read ? { id: (this.notes += 1), entries: Object.entries(values) } : null;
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
      const end = owner.length;
      if (end <= run.start) return;
      const props = this.runSets.props(run.set);
      const kept = owner.facts.runs;
      // Word splits text into runs of the same properties for its own reasons (revision ids, spelling marks):
      // a run that goes on where the last one ended, written alike, only lengthens it.
      const last = kept[kept.length - 1];
      if (last && last.end === run.start && last.props === props && last.style === run.style) last.end = end;
      else if (kept.length < MAX_RUNS) kept.push({ style: run.style, props, start: run.start, end });
    } else if (local === 'pPr') {
      const paragraph = this.open[this.open.length - 1];
      if (!paragraph || depth !== paragraph.propsDepth) return;
      paragraph.propsDepth = -1;
      paragraph.facts.props = this.paragraphSets.props(paragraph.set);
    } else if (local === 'instrText') this.instrDepth -= 1;
  }

  finish(): MainFormatFacts {
    return { paragraphs: this.paragraphs, sections: this.sections, fields: this.fields };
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

/**
 * The sets of properties met, each numbered by the notes read into it in order (set 0 is the empty one), with
 * one object per set: runs written alike share it, and nothing is built per run.
 */
class PropertySets<T extends object> {
  private readonly next: Map<number, number>[] = [new Map()];
  private readonly objects: (T | null)[] = [null];

  /** The set made by adding a note's properties to set `set`. */
  add(set: number, note: PropertyNote): number {
    const step = this.next[set];
    const known = step.get(note.id);
    if (known !== undefined) return known;
    const props = { ...this.objects[set] } as Record<string, unknown>;
    for (const [name, value] of note.entries) props[name] = value;
    const made = this.objects.length;
    this.objects.push(props as T);
    this.next.push(new Map());
    step.set(note.id, made);
    return made;
  }

  props(set: number): T | null {
    return this.objects[set];
  }
}
