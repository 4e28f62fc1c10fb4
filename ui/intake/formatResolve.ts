/**
 * What Word shows for each paragraph and run, from what the levels write: document defaults, then the
 * paragraph style's `basedOn` chain from its root, then the paragraph's own properties; for runs, the same,
 * then the character style's chain, then the run's own. Bold and italic are toggles: each style level that
 * sets them flips them, while direct formatting sets them outright. Table styles are not applied: a table's
 * paragraphs are read as their own styles make them.
 */
import type { FormatDigest, FormatParagraph, FormatProps, FormatSection } from '../records/docTypes';
import { normaliseFontName, type FontTable } from './fontNames';
import { THEME, layParagraph, layRun, type FontSlot, type ParagraphLevel, type RunLevel } from './formatProps';
import type { HeaderPart, StyleSheet, ThemeFonts } from './formatStyles';
import type { MainFormatFacts, ParagraphFormat, SectionFacts } from './formatFacts';

export interface FormatSources {
  styles: StyleSheet;
  theme: ThemeFonts | null;
  /** The numbering instances that exist. */
  numbering: ReadonlySet<string>;
  fonts: FontTable;
  evenAndOddHeaders: boolean;
  /** The header or footer part a section's relationship id points to, or null. */
  headerPart(relationshipId: string): HeaderPart | null;
}

/** Beyond this a `basedOn` chain is a loop or hostile; Word's own templates go four or five deep. */
const MAX_CHAIN = 32;
const MAX_RUNS_LISTED = 8;
const RUN_TEXT_UNITS = 40;

interface StyleChain {
  p: ParagraphLevel;
  r: RunLevel;
}

const EMPTY_CHAIN: StyleChain = { p: {}, r: {} };

const round = (value: number, places: number) => {
  const f = 10 ** places;
  return Math.round(value * f) / f;
};

const ALIGN: Readonly<Record<string, FormatProps['align']>> = {
  left: 'left',
  start: 'left',
  center: 'center',
  right: 'right',
  end: 'right',
  both: 'both',
  distribute: 'distribute',
  thaiDistribute: 'distribute',
  lowKashida: 'both',
  mediumKashida: 'both',
  highKashida: 'both',
};

/** Resolved paragraph-level properties, shared by every paragraph that resolves alike. */
interface ResolvedParagraph {
  props: ParagraphLevel;
  numbered: boolean;
  outline: number | null;
}

/** Resolved run-level properties; one object per distinct set, so identity compares them. */
interface ResolvedRun {
  eastAsiaFont: string | null;
  asciiFont: string | null;
  sizePt: number;
  bold: boolean;
  italic: boolean;
}

export class FormatResolver {
  private readonly chains = new Map<string, StyleChain>();
  private readonly runs = new Map<string, ResolvedRun>();
  private readonly runCache = new Map<string, Map<RunLevel | null, ResolvedRun>>();
  private readonly props: FormatProps[] = [];
  private readonly propIndex = new Map<string, number>();
  private readonly combined = new Map<ResolvedParagraph, Map<ResolvedRun, number>>();
  private readonly paragraphCache = new Map<string, Map<ParagraphLevel | null, ResolvedParagraph>>();

  constructor(private readonly sources: FormatSources) {}

  /** The style id a paragraph takes: its own when the sheet defines it as a paragraph style, else the default. */
  paragraphStyle(written: string | null): string {
    const own = written === null ? undefined : this.sources.styles.styles.get(written);
    if (own && own.type === 'paragraph') return own.id;
    return this.sources.styles.defaultParagraph ?? '';
  }

  /** What a style sets with everything it is based on, root first. Unknown ids set nothing. */
  chain(id: string): StyleChain {
    const known = this.chains.get(id);
    if (known) return known;
    const defs = [];
    const seen = new Set<string>();
    for (let at: string | null = id; at !== null && !seen.has(at) && defs.length < MAX_CHAIN;) {
      seen.add(at);
      const def = this.sources.styles.styles.get(at);
      if (!def) break;
      defs.push(def);
      at = def.basedOn;
    }
    let chain = EMPTY_CHAIN;
    for (let k = defs.length - 1; k >= 0; k -= 1) {
      chain = { p: layParagraph(chain.p, defs[k].p), r: layRun(chain.r, defs[k].r) };
    }
    this.chains.set(id, chain);
    return chain;
  }

  resolveParagraph(styleId: string, own: ParagraphLevel | null): ResolvedParagraph {
    let byOwn = this.paragraphCache.get(styleId);
    if (!byOwn) this.paragraphCache.set(styleId, (byOwn = new Map()));
    const known = byOwn.get(own);
    if (known) return known;
    const props = layParagraph(layParagraph(this.sources.styles.defaults.p, this.chain(styleId).p), own);
    const numId = props.numId;
    const outline = props.outline !== undefined && props.outline >= 0 && props.outline <= 8 ? props.outline : null;
    const resolved = {
      props,
      numbered: numId !== undefined && numId !== '0' && this.sources.numbering.has(numId),
      outline,
    };
    byOwn.set(own, resolved);
    return resolved;
  }

  resolveRun(paragraphStyle: string, runStyle: string | null, own: RunLevel | null): ResolvedRun {
    const charStyle = this.characterStyle(runStyle);
    const key = `${paragraphStyle}\u0001${charStyle}`;
    let byOwn = this.runCache.get(key);
    if (!byOwn) this.runCache.set(key, (byOwn = new Map()));
    const known = byOwn.get(own);
    if (known) return known;
    const defaults = this.sources.styles.defaults.r;
    const fromParagraph = this.chain(paragraphStyle).r;
    const fromCharacter = charStyle === '' ? EMPTY_CHAIN.r : this.chain(charStyle).r;
    const laid = layRun(layRun(layRun(defaults, fromParagraph), fromCharacter), own);
    const toggle = (prop: 'b' | 'i') => {
      if (own && own[prop] !== undefined) return own[prop]!;
      let value = defaults[prop] ?? false;
      if (fromParagraph[prop]) value = !value;
      if (fromCharacter[prop]) value = !value;
      return value;
    };
    const run: ResolvedRun = {
      eastAsiaFont: this.font(laid.eastAsia),
      asciiFont: this.font(laid.ascii),
      // Word's size when no level gives one: 10 pt.
      sizePt: (laid.sz ?? 20) / 2,
      bold: toggle('b'),
      italic: toggle('i'),
    };
    const runKey = JSON.stringify(run);
    const shared = this.runs.get(runKey) ?? run;
    this.runs.set(runKey, shared);
    byOwn.set(own, shared);
    return shared;
  }

  /** The index in `props` of a paragraph's properties with a run's. */
  propsIndex(paragraph: ResolvedParagraph, run: ResolvedRun): number {
    let byRun = this.combined.get(paragraph);
    if (!byRun) this.combined.set(paragraph, (byRun = new Map()));
    const known = byRun.get(run);
    if (known !== undefined) return known;
    const props = formatProps(paragraph.props, run);
    const key = JSON.stringify(props);
    let index = this.propIndex.get(key);
    if (index === undefined) {
      index = this.props.length;
      this.props.push(props);
      this.propIndex.set(key, index);
    }
    byRun.set(run, index);
    return index;
  }

  get allProps(): FormatProps[] {
    return this.props;
  }

  private characterStyle(written: string | null): string {
    const own = written === null ? undefined : this.sources.styles.styles.get(written);
    if (own && own.type === 'character') return own.id;
    return this.sources.styles.defaultCharacter ?? '';
  }

  private font(slot: FontSlot | undefined): string | null {
    if (slot === undefined) return null;
    if (!slot.startsWith(THEME)) return normaliseFontName(slot, this.sources.fonts);
    const theme = this.sources.theme;
    if (!theme) return null;
    const name = slot.slice(THEME.length);
    const fonts = name.startsWith('major') ? theme.major : theme.minor;
    const face = name.endsWith('EastAsia') ? fonts.ea : name.endsWith('Bidi') ? fonts.cs : fonts.latin;
    return normaliseFontName(face, this.sources.fonts);
  }
}

function formatProps(p: ParagraphLevel, run: ResolvedRun): FormatProps {
  const first = p.first;
  const firstChars = first && first.chars !== 0 ? first.chars / 100 : null;
  const left = p.left;
  const leftPt = !left ? 0 : left.chars !== 0 ? (left.chars / 100) * run.sizePt : left.twips / 20;
  const line = p.line ?? { rule: 'auto', value: 240 };
  return {
    eastAsiaFont: run.eastAsiaFont,
    asciiFont: run.asciiFont,
    sizePt: run.sizePt,
    bold: run.bold,
    italic: run.italic,
    align: ALIGN[p.jc ?? 'left'] ?? 'left',
    firstLineChars: firstChars,
    firstLinePt: firstChars !== null ? null : round((first?.twips ?? 0) / 20, 2),
    leftIndentPt: round(leftPt, 2),
    line: { rule: line.rule, value: line.rule === 'auto' ? round(line.value / 240, 3) : round(line.value / 20, 2) },
    beforePt: round((p.before ?? 0) / 20, 2),
    afterPt: round((p.after ?? 0) / 20, 2),
    beforeLines: p.beforeLines ? p.beforeLines / 100 : null,
    afterLines: p.afterLines ? p.afterLines / 100 : null,
  };
}

/**
 * What a paragraph in the style shows when neither it nor its runs set anything themselves: the style as a
 * template defines it, resolved as the digest resolves paragraphs.
 */
export function styleFormat(sources: FormatSources, styleId: string): FormatProps {
  const resolver = new FormatResolver(sources);
  const id = resolver.paragraphStyle(styleId);
  return formatProps(resolver.resolveParagraph(id, null).props, resolver.resolveRun(id, null, null));
}

/** Whitespace folded and trimmed, as paragraph texts are. */
const fold = (text: string) => text.replace(/[\s\u3000]+/g, ' ').trim();

function paragraphEntry(
  resolver: FormatResolver,
  styles: StyleSheet,
  i: number,
  facts: ParagraphFormat,
  rawText: string,
): FormatParagraph {
  const styleId = resolver.paragraphStyle(facts.style);
  const paragraph = resolver.resolveParagraph(styleId, facts.props);
  // The run properties covering most of the text are the paragraph's; the others are listed.
  const resolved = facts.runs.map((run) => resolver.resolveRun(styleId, run.style, run.props));
  let main = resolved.length > 0 ? resolved[0] : resolver.resolveRun(styleId, null, null);
  // Most paragraphs are one run's properties throughout; only the others need counting.
  const alike = resolved.every((run) => run === main);
  if (!alike) {
    const share = new Map<ResolvedRun, number>();
    facts.runs.forEach((run, k) => share.set(resolved[k], (share.get(resolved[k]) ?? 0) + run.end - run.start));
    for (const [run, units] of share) if (units > share.get(main)!) main = run;
  }
  const runs: FormatParagraph['runs'] = [];
  for (let k = 0; !alike && k < facts.runs.length && runs.length < MAX_RUNS_LISTED; k += 1) {
    if (resolved[k] === main) continue;
    // Neighbouring runs alike (Word splits runs for its own reasons) are one departure.
    const start = facts.runs[k].start;
    while (k + 1 < facts.runs.length && resolved[k + 1] === resolved[k]) k += 1;
    const text = fold(rawText.slice(start, facts.runs[k].end));
    if (text === '') continue;
    runs.push({ text: text.slice(0, RUN_TEXT_UNITS), p: resolver.propsIndex(paragraph, resolved[k]) });
  }
  const entry: FormatParagraph = {
    i,
    style: styleId,
    styleName: styles.styles.get(styleId)?.name ?? '',
    outline: paragraph.outline,
    numbered: paragraph.numbered,
    p: resolver.propsIndex(paragraph, main),
    runs,
  };
  if (facts.seq || descendsFromCaption(styles, styleId)) entry.caption = true;
  return entry;
}

/** Whether the style is Caption or based on it, however deep: templates derive their figure and table labels from it. */
function descendsFromCaption(styles: StyleSheet, styleId: string): boolean {
  const seen = new Set<string>();
  for (let id: string | null = styleId; id !== null && !seen.has(id); id = styles.styles.get(id)?.basedOn ?? null) {
    seen.add(id);
    const style = styles.styles.get(id);
    if (id.toLowerCase() === 'caption' || style?.name.toLowerCase() === 'caption') return true;
  }
  return false;
}

const mm = (twips: number | null | undefined) =>
  twips === null || twips === undefined ? null : round((Math.abs(twips) / 1440) * 25.4, 1);

const SNAPS_LINES = new Set(['lines', 'linesAndChars', 'snapToChars']);

function sectionEntries(sections: SectionFacts[], sources: FormatSources): FormatSection[] {
  const out: FormatSection[] = [];
  // A section without a header or footer of a kind shows the previous section's.
  const headers: Record<string, string> = {};
  const footers: Record<string, string> = {};
  let first = 0;
  for (const s of sections) {
    Object.assign(headers, s.headers);
    Object.assign(footers, s.footers);
    const part = (id: string | undefined) => (id === undefined ? null : sources.headerPart(id));
    const parts = [...Object.values(headers), ...Object.values(footers)].map(part);
    const entry: FormatSection = {
      first,
      pageWidthMm: mm(s.pageWidth),
      pageHeightMm: mm(s.pageHeight),
      marginsMm: {
        top: mm(s.margins.top),
        bottom: mm(s.margins.bottom),
        left: mm(s.margins.left),
        right: mm(s.margins.right),
        header: mm(s.margins.header),
        footer: mm(s.margins.footer),
        gutter: mm(s.margins.gutter),
      },
      header: part(headers.default)?.text ?? '',
      footer: part(footers.default)?.text ?? '',
      pageNumberFormat: parts.some((p) => p?.hasPageField) ? (s.pageNumberFormat ?? 'decimal') : null,
      pageNumberStart: s.pageNumberStart,
      titlePage: s.titlePage,
      evenAndOddHeaders: sources.evenAndOddHeaders,
      gridLinePitchPt:
        s.gridType !== null && SNAPS_LINES.has(s.gridType) && s.linePitch !== null ? round(s.linePitch / 20, 2) : null,
    };
    const extra = (id: string | undefined) => (id === undefined ? undefined : (part(id)?.text ?? ''));
    const optional = {
      headerFirst: extra(headers.first),
      headerEven: extra(headers.even),
      footerFirst: extra(footers.first),
      footerEven: extra(footers.even),
    };
    for (const [key, value] of Object.entries(optional))
      if (value !== undefined) Object.assign(entry, { [key]: value });
    out.push(entry);
    if (s.last < 0) break;
    first = s.last + 1;
  }
  return out;
}

/**
 * The digest of the part's formatting for the paragraphs the review receives (`sent`, their `i` indexing
 * `facts.paragraphs` and `rawTexts`).
 */
export function buildDigest(
  facts: MainFormatFacts,
  rawTexts: (i: number) => string,
  sent: readonly { i: number }[],
  sources: FormatSources,
): FormatDigest {
  const resolver = new FormatResolver(sources);
  const paragraphs: FormatParagraph[] = [];
  for (const { i } of sent) {
    const p = facts.paragraphs[i];
    if (p) paragraphs.push(paragraphEntry(resolver, sources.styles, i, p, rawTexts(i)));
  }
  return {
    v: 1,
    props: resolver.allProps,
    sections: sectionEntries(facts.sections, sources),
    paragraphs,
    fields: { ...facts.fields },
  };
}
