/**
 * Small .docx packages for tests and benchmarks: a few lines of WordprocessingML zipped with JSZip, and a
 * hand-written zip writer for hostile packages (entries whose declared sizes lie, pre-deflated bombs).
 * Node only; the interface never imports this.
 */
import JSZip from 'jszip';
import { crc32, createDeflateRaw, deflateRawSync } from 'node:zlib';

export const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const W_STRICT = 'http://purl.oclc.org/ooxml/wordprocessingml/main';

export function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export interface ParaOptions {
  style?: string;
  outline?: string;
  /** Extra markup placed after the text run, e.g. a drawing. */
  after?: string;
}

/** One paragraph with one run of text; tabs in the text become `w:tab` elements between runs. */
export function para(text: string, options: ParaOptions = {}): string {
  const props =
    options.style !== undefined || options.outline !== undefined
      ? `<w:pPr>${options.style !== undefined ? `<w:pStyle w:val="${escapeXml(options.style)}"/>` : ''}${
          options.outline !== undefined ? `<w:outlineLvl w:val="${escapeXml(options.outline)}"/>` : ''
        }</w:pPr>`
      : '';
  const runs = text
    .split('\t')
    .map((piece) => `<w:r><w:t xml:space="preserve">${escapeXml(piece)}</w:t></w:r>`)
    .join('<w:r><w:tab/></w:r>');
  return `<w:p>${props}${runs}${options.after ?? ''}</w:p>`;
}

export function documentXml(body: string, namespace = W): string {
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
    `<w:document xmlns:w="${namespace}"><w:body>${body}</w:body></w:document>`
  );
}

const contentTypes = (mainPart: string) =>
  '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
  '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
  '<Default Extension="xml" ContentType="application/xml"/>' +
  `<Override PartName="/${mainPart}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>` +
  '</Types>';

const packageRels = (mainPart: string) =>
  '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
  `<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/${mainPart}"/>` +
  '</Relationships>';

export async function zipFiles(files: Record<string, string | Uint8Array>): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [path, data] of Object.entries(files)) zip.file(path, data);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** A complete package around a main document part (given whole, or as body markup). */
export function docx(
  mainXml: string,
  options: { mainPart?: string; extra?: Record<string, string | Uint8Array> } = {},
) {
  const mainPart = options.mainPart ?? 'word/document.xml';
  const xml = mainXml.startsWith('<?xml') || mainXml.startsWith('<w:document') ? mainXml : documentXml(mainXml);
  return zipFiles({
    '[Content_Types].xml': contentTypes(mainPart),
    '_rels/.rels': packageRels(mainPart),
    [mainPart]: xml,
    ...options.extra,
  });
}

export interface RawEntry {
  name: string;
  /** The entry's real content. */
  data: Uint8Array;
  deflate?: boolean;
  /** Uncompressed size written into the headers, when it should lie. */
  declaredSize?: number;
  /** CRC written into the headers, when it should lie. */
  declaredCrc?: number;
  /** The entry's body already deflated; `declaredSize` and `declaredCrc` then describe its content. */
  deflated?: Uint8Array;
}

/** A zip archive written byte by byte, so that headers can say what a hostile package would say. */
export function rawZip(entries: RawEntry[], claimedEntries = entries.length): Uint8Array {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, 'utf8');
    const body = entry.deflated
      ? Buffer.from(entry.deflated)
      : entry.deflate
        ? deflateRawSync(entry.data)
        : Buffer.from(entry.data);
    const crc = entry.declaredCrc ?? crc32(entry.data);
    const size = entry.declaredSize ?? entry.data.byteLength;
    const method = entry.deflate || entry.deflated ? 8 : 0;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.byteLength, 18);
    local.writeUInt32LE(size >>> 0, 22);
    local.writeUInt16LE(name.byteLength, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.byteLength, 20);
    central.writeUInt32LE(size >>> 0, 24);
    central.writeUInt16LE(name.byteLength, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name, body);
    centrals.push(central, name);
    offset += local.byteLength + name.byteLength + body.byteLength;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(claimedEntries, 8);
  end.writeUInt16LE(claimedEntries, 10);
  end.writeUInt32LE(directory.byteLength, 12);
  end.writeUInt32LE(offset, 16);
  return new Uint8Array(Buffer.concat([...locals, directory, end]));
}

/** A main part that inflates to `bytes` bytes of a well-formed document padded with spaces. */
export function bombEntry(bytes: number, declaredSize?: number): RawEntry {
  const head = Buffer.from(`<?xml version="1.0"?><w:document xmlns:w="${W}"><w:body>`);
  const tail = Buffer.from('<w:p><w:r><w:t>x</w:t></w:r></w:p></w:body></w:document>');
  const data = Buffer.alloc(bytes, 0x20);
  head.copy(data, 0);
  tail.copy(data, bytes - tail.byteLength);
  return { name: 'word/document.xml', data, deflate: true, declaredSize };
}

/**
 * A main part of `bytes` bytes: `head`, then `filler` over and over, then `tail`, deflated as it is made, so
 * that a part of hundreds of megabytes never sits in the test's memory whole. The filler's length should
 * divide what is left between head and tail; the last copy is cut short where it does not.
 */
export async function repeatedEntry(head: string, filler: string, tail: string, bytes: number): Promise<RawEntry> {
  const headBytes = Buffer.from(head);
  const tailBytes = Buffer.from(tail);
  const block = Buffer.from(filler.repeat(Math.max(1, Math.floor(65_536 / Buffer.byteLength(filler)))));
  const deflate = createDeflateRaw();
  const out: Buffer[] = [];
  deflate.on('data', (chunk: Buffer) => out.push(chunk));
  const ended = new Promise<void>((resolve, reject) => deflate.on('end', resolve).on('error', reject));
  let crc = 0;
  const put = async (chunk: Buffer) => {
    crc = crc32(chunk, crc);
    if (!deflate.write(chunk)) await new Promise((resolve) => deflate.once('drain', resolve));
  };
  await put(headBytes);
  for (let left = bytes - headBytes.byteLength - tailBytes.byteLength; left > 0; left -= block.byteLength) {
    await put(left >= block.byteLength ? block : block.subarray(0, left));
  }
  await put(tailBytes);
  deflate.end();
  await ended;
  return {
    name: 'word/document.xml',
    data: new Uint8Array(0),
    deflated: new Uint8Array(Buffer.concat(out)),
    declaredSize: bytes,
    declaredCrc: crc,
  };
}
