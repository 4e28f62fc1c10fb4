// Reads every part of a package the check looks at, each inflated within the analysis's limits and parsed
// with the app's own safe XML reader. Nothing is sent anywhere.
import { MAX_XML_BYTES } from '../intake/analyzeDocx';
import { UnpackError, inflateEntry, readDirectory, type ZipEntry } from '../intake/zipPackage';
import { XmlMalformed, XmlTooLarge } from '../intake/xmlStream';
import type { Result } from '../records';
import { PartTooLarge, descendants, parseXml, type XmlElement } from './xmlTree';

export interface PackageParts {
  /** Every entry name of the archive, in directory order. */
  names: string[];
  /** The XML parts read, by name. */
  xml: Map<string, XmlElement>;
  /** The main document part's name. */
  main: string;
  /** Parts by the relationship that ties them to the main document: header, footer, footnotes, endnotes, comments. */
  related: { type: string; name: string }[];
}

/** Far more elements than any thesis; past it the package is built to exhaust memory. */
const MAX_ELEMENTS = 4_000_000;

export const unreadableMessage = '文件无法读取，不能检查（不是有效的 .docx，或已损坏）';
const tooLarge = '文件内容过多，已停止检查';

// The parts that can hold text or names; pictures, fonts and the like are not read.
const readable = /^(?:\[Content_Types\]\.xml|.*\.rels|docProps\/[^/]+\.xml|word\/[^/]+\.xml|customXml\/item\d*\.xml)$/;

async function inflate(bytes: Uint8Array, entry: ZipEntry, budget: { bytes: number }): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  let total = 0;
  for await (const chunk of inflateEntry(bytes, entry, { limit: budget.bytes, overLimit: tooLarge })) {
    chunks.push(chunk.slice());
    total += chunk.byteLength;
  }
  budget.bytes -= total;
  const out = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.byteLength;
  }
  return out;
}

export function resolvePart(base: string, target: string): string {
  if (target.startsWith('/')) return target.slice(1);
  const parts = base.split('/').slice(0, -1);
  for (const seg of target.split('/')) {
    if (seg === '..') parts.pop();
    else if (seg !== '.' && seg !== '') parts.push(seg);
  }
  return parts.join('/');
}

export function relsPathOf(part: string): string {
  const slash = part.lastIndexOf('/');
  return `${part.slice(0, slash + 1)}_rels/${part.slice(slash + 1)}.rels`;
}

/** The relationships of a rels part: type's last segment, target, whether external. */
export function relationships(
  rels: XmlElement | undefined,
): { id: string; type: string; target: string; external: boolean }[] {
  if (!rels) return [];
  const out = [];
  for (const e of descendants(rels)) {
    if (e.local !== 'Relationship') continue;
    out.push({
      id: e.attrs.Id ?? '',
      type: (e.attrs.Type ?? '').split('/').pop() ?? '',
      target: e.attrs.Target ?? '',
      external: (e.attrs.TargetMode ?? '').toLowerCase() === 'external',
    });
  }
  return out;
}

export async function readPackageParts(bytes: Uint8Array): Promise<Result<PackageParts>> {
  try {
    const entries = readDirectory(bytes);
    const budget = { bytes: MAX_XML_BYTES };
    const elements = { elements: MAX_ELEMENTS };
    const xml = new Map<string, XmlElement>();
    for (const [name, entry] of entries) {
      if (!readable.test(name) || name.endsWith('/')) continue;
      const data = await inflate(bytes, entry, budget);
      try {
        xml.set(name, parseXml(data, elements));
      } catch (error) {
        if (error instanceof XmlMalformed) return { ok: false, message: `文件中的 ${name} 已损坏，不能检查` };
        throw error;
      }
    }
    const rootRels = relationships(xml.get('_rels/.rels'));
    const mainTarget = rootRels.find((r) => r.type === 'officeDocument')?.target;
    const main = mainTarget ? resolvePart('', mainTarget) : 'word/document.xml';
    if (!xml.has(main)) return { ok: false, message: unreadableMessage };
    const related = relationships(xml.get(relsPathOf(main)))
      .filter((r) => !r.external)
      .map((r) => ({ type: r.type, name: resolvePart(main, r.target) }))
      .filter((r) => xml.has(r.name));
    return { ok: true, value: { names: [...entries.keys()], xml, main, related } };
  } catch (error) {
    if (error instanceof PartTooLarge || error instanceof XmlTooLarge) return { ok: false, message: tooLarge };
    if (error instanceof UnpackError)
      return { ok: false, message: error.message === tooLarge ? tooLarge : unreadableMessage };
    return { ok: false, message: unreadableMessage };
  }
}
