/**
 * Finds and reads the parts the formatting digest needs, through the main part's relationships (Word's own
 * paths when the package has none): styles, theme, numbering, font table, settings, and the header and
 * footer parts. A part that is missing reads as empty; one that is damaged or oversized makes the whole
 * digest unavailable, because a digest resolved without it would report formatting Word does not show.
 */
import {
  FormatPartTooLarge,
  emptyStyleSheet,
  readEvenAndOddHeaders,
  readFontTable,
  readHeaderPart,
  readNumbering,
  readRelationships,
  readStyles,
  readThemeFonts,
  type HeaderPart,
  type PartRelationship,
} from './formatStyles';
import type { FormatSources } from './formatResolve';
import { XmlMalformed, XmlTooLarge } from './xmlStream';

/** A part's UTF-8 bytes, null when the package has no such part; throws `UnpackError` for a damaged entry. */
export type PartReader = (path: string) => Promise<Uint8Array | null>;

/** More header and footer parts than any document has (three kinds, a handful of sections). */
const MAX_HEADER_PARTS = 256;

function relationshipsPath(partPath: string): string {
  const slash = partPath.lastIndexOf('/');
  return `${partPath.slice(0, slash + 1)}_rels/${partPath.slice(slash + 1)}.rels`;
}

/**
 * The sources for `buildDigest`, or null when a part cannot be read as XML or is beyond its limits. An
 * inflating failure (`UnpackError`) is thrown, as for any other part.
 */
export async function readFormatSources(mainPath: string, read: PartReader): Promise<FormatSources | null> {
  try {
    return await readSources(mainPath, read);
  } catch (error) {
    if (error instanceof XmlMalformed || error instanceof XmlTooLarge || error instanceof FormatPartTooLarge) {
      return null;
    }
    throw error;
  }
}

async function readSources(mainPath: string, read: PartReader): Promise<FormatSources> {
  const relsBytes = await read(relationshipsPath(mainPath));
  const rels: PartRelationship[] = relsBytes ? readRelationships(relsBytes, mainPath) : [];
  const folder = mainPath.slice(0, mainPath.lastIndexOf('/') + 1);
  const target = (type: string, fallback: string) => rels.find((r) => r.type === type)?.target ?? folder + fallback;

  const styles = await read(target('styles', 'styles.xml'));
  const theme = await read(target('theme', 'theme/theme1.xml'));
  const numbering = await read(target('numbering', 'numbering.xml'));
  const fontTable = await read(target('fontTable', 'fontTable.xml'));
  const settings = await read(target('settings', 'settings.xml'));

  const headerParts = new Map<string, HeaderPart>();
  const byPath = new Map<string, HeaderPart>();
  for (const rel of rels) {
    if (rel.type !== 'header' && rel.type !== 'footer') continue;
    if (byPath.size >= MAX_HEADER_PARTS) break;
    let part = byPath.get(rel.target);
    if (!part) {
      const bytes = await read(rel.target);
      if (!bytes) continue;
      part = readHeaderPart(bytes);
      byPath.set(rel.target, part);
    }
    headerParts.set(rel.id, part);
  }

  return {
    styles: styles ? readStyles(styles) : emptyStyleSheet(),
    theme: theme ? readThemeFonts(theme) : null,
    numbering: numbering ? readNumbering(numbering) : new Set(),
    fonts: fontTable ? readFontTable(fontTable) : new Map(),
    evenAndOddHeaders: settings ? readEvenAndOddHeaders(settings) : false,
    headerPart: (id) => headerParts.get(id) ?? null,
  };
}
