/**
 * Reads a .docx package into a `DocAnalysis`: the zip and XML side of the analysis. The main document part
 * is inflated and parsed as a stream, so nothing larger than the paragraph facts is ever held; the text
 * rules are in `analyzeText.ts`.
 */
import type { DocAnalysis } from '../records/docTypes';
import { MAX_FILE_BYTES, assembleAnalysis, checkFileName, checkFileSize, messages, normalizeText } from './analyzeText';
import { DocumentTooLarge, MAX_PARAGRAPHS, MAX_TEXT_CHARS, MainPartReader, type MainPartFacts } from './mainPartReader';
import { UnpackError, inflateEntry, readDirectory, zipMessages, type ZipEntry } from './zipPackage';
import { compoundFileMessage } from './fileSignature';
import { invalidDocxMessage, type Result } from '../records';
import { Utf8Text, XmlMalformed, XmlStream, XmlTooLarge, type XmlHandler } from './xmlStream';
import { readFormatSources } from './formatParts';
import { buildDigest, type FormatSources } from './formatResolve';

export { W_NS } from './mainPartReader';

/**
 * A Word package inflates to far less than this; past it the entry is a decompression bomb, and reading on
 * would only burn time.
 */
export const MAX_XML_BYTES = 256 * 1024 * 1024;
const MAX_PACKAGE_XML_BYTES = 4 * 1024 * 1024;

const MAIN_PART = 'word/document.xml';
const CORE_PART = 'docProps/core.xml';
const DC_NS = 'http://purl.org/dc/elements/1.1/';

export const tooLargeMessage =
  `文档内容过多（超过 ${MAX_PARAGRAPHS.toLocaleString('en-US')} 个段落或 ` +
  `${MAX_TEXT_CHARS.toLocaleString('en-US')} 个字符），不像一篇论文，已停止解析`;

/** A file to analyse, wherever it came from: the bytes are read only after the name and size pass. */
export interface DocSource {
  name: string;
  size: number;
  read(): Promise<ArrayBuffer | Uint8Array>;
}

export type AnalysisResult = Result<DocAnalysis>;

/** Milliseconds spent in each stage of one analysis. */
export interface AnalysisPhases {
  readMs: number;
  /** Unpacking and parsing the main part, which run interleaved. */
  parseMs: number;
  analyseMs: number;
}

export interface AnalyzeOptions {
  now?: () => number;
  maxXmlBytes?: number;
  onPhases?: (phases: AnalysisPhases) => void;
  /** Whether to resolve the formatting digest (on unless false). */
  format?: boolean;
  /** Handed the parts the digest was resolved with (styles, theme, fonts), for readers of a template's styles. */
  onFormatSources?: (sources: FormatSources) => void;
}

export async function analyzeDocx(source: DocSource, options: AnalyzeOptions = {}): Promise<AnalysisResult> {
  const now = options.now ?? (() => performance.now());
  const started = now();

  const nameCheck = checkFileName(source.name);
  if (!nameCheck.ok) return nameCheck;
  const sizeCheck = checkFileSize(source.size);
  if (!sizeCheck.ok) return sizeCheck;

  let bytes: Uint8Array;
  try {
    bytes = toBytes(await source.read());
  } catch (error) {
    return { ok: false, message: messages.unpackPrefix + failureText(error) };
  }
  const read = now();
  // The size given with the file is only a claim; the bytes are what gets unpacked.
  if (bytes.byteLength > MAX_FILE_BYTES) return { ok: false, message: messages.tooLarge };
  const compound = compoundFileMessage(bytes);
  if (compound) return { ok: false, message: compound };
  let part: MainPart;
  try {
    part = await readMainPart(bytes, options.maxXmlBytes ?? MAX_XML_BYTES, options.format !== false);
  } catch (error) {
    if (error instanceof DocumentTooLarge || error instanceof XmlTooLarge)
      return { ok: false, message: tooLargeMessage };
    return { ok: false, message: unpackFailure(error) };
  }
  const parsed = now();

  if (!part.facts) return { ok: false, message: messages.malformed };
  if (part.facts.paragraphs.length === 0) return { ok: false, message: messages.noParagraphs };
  const analysis = assembleAnalysis({
    fileName: source.name,
    sizeBytes: source.size,
    coreTitle: part.coreTitle,
    ...part.facts,
  });
  const facts = part.facts;
  const format =
    facts.format && part.formatSources
      ? buildDigest(facts.format, (i) => facts.paragraphs[i].rawText, analysis.paragraphs, part.formatSources)
      : undefined;
  if (format && part.formatSources) options.onFormatSources?.(part.formatSources);
  const finished = now();
  options.onPhases?.({ readMs: read - started, parseMs: parsed - read, analyseMs: finished - parsed });
  const value = { ...analysis, parsedMs: Math.max(1, Math.round(finished - started)) };
  return { ok: true, value: format ? { ...value, format } : value };
}

function toBytes(data: ArrayBuffer | Uint8Array): Uint8Array {
  return data instanceof Uint8Array ? data : new Uint8Array(data);
}

/**
 * Our own unpacking failures say what is wrong with the package; a file that is no zip at all, or a
 * failure worded by the engine's inflater or decoder (in English), tells the user only that this is
 * not a Word document.
 */
function unpackFailure(error: unknown): string {
  if (!(error instanceof UnpackError) || error.message === zipMessages.notZip) return invalidDocxMessage;
  return messages.unpackPrefix + error.message;
}

function failureText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

interface MainPart {
  /** Null when the part is not well-formed XML (or declares a document type). */
  facts: MainPartFacts | null;
  coreTitle: string | null;
  /** What the formatting digest is resolved with; null when not asked for or not readable. */
  formatSources: FormatSources | null;
}

async function readMainPart(bytes: Uint8Array, maxXmlBytes: number, withFormat: boolean): Promise<MainPart> {
  const entries = readDirectory(bytes);
  const entry = entries.get(MAIN_PART) ?? (await declaredMainPart(bytes, entries));
  if (!entry) throw new UnpackError(messages.missingMain);
  const reader = new MainPartReader({ format: withFormat });
  // A part that stops parsing is still inflated to its end, so a damaged archive is reported as such
  // whatever its XML holds; only a document past the limits stops at once.
  let malformed = false;
  const overLimit = `正文解压后超过 ${maxXmlBytes / 1048576} MB，文件可能已损坏`;
  await streamXml(bytes, entry, maxXmlBytes, overLimit, (piece) => {
    if (malformed) return;
    try {
      reader.write(piece);
    } catch (error) {
      if (!(error instanceof XmlMalformed)) throw error;
      malformed = true;
    }
  });
  let facts: MainPartFacts | null = null;
  if (!malformed) {
    try {
      facts = reader.finish();
    } catch (error) {
      if (!(error instanceof XmlMalformed)) throw error;
    }
  }
  return {
    facts,
    coreTitle: facts ? await coreTitle(bytes, entries) : null,
    formatSources: facts && withFormat ? await formatSources(bytes, entries, entry.name) : null,
  };
}

/**
 * The parts the digest is resolved with. A formatting part that cannot be read leaves the analysis without
 * a digest rather than failing it: the text is still worth reviewing.
 */
async function formatSources(
  bytes: Uint8Array,
  entries: Map<string, ZipEntry>,
  mainPath: string,
): Promise<FormatSources | null> {
  try {
    return await readFormatSources(mainPath, (path) => smallPart(bytes, entries, path));
  } catch (error) {
    if (error instanceof UnpackError) return null;
    throw error;
  }
}

/**
 * An entry's text as UTF-8 bytes while it inflates. UTF-8 passes as it is, its byte-order mark dropped; UTF-16
 * in either byte order (a byte-order mark or the first characters say so) is decoded and encoded again.
 */
async function streamXml(
  bytes: Uint8Array,
  entry: ZipEntry,
  limit: number,
  overLimit: string,
  onBytes: (piece: Uint8Array) => void,
): Promise<void> {
  let transcode: Transcode | null = null;
  let head: Uint8Array = new Uint8Array(0);
  for await (const chunk of inflateEntry(bytes, entry, { limit, overLimit })) {
    if (transcode) {
      onBytes(transcode(chunk, false));
      continue;
    }
    head = concat(head, chunk);
    if (head.byteLength < 4) continue;
    transcode = transcoder(sniffEncoding(head));
    onBytes(transcode(head, false));
  }
  if (transcode) onBytes(transcode(new Uint8Array(0), true));
  else onBytes(transcoder(sniffEncoding(head))(head, true));
}

/** Turns the next piece of an entry into UTF-8; `last` flushes what a decoder holds. */
type Transcode = (piece: Uint8Array, last: boolean) => Uint8Array;

function transcoder(encoding: string): Transcode {
  if (encoding === 'utf-8') {
    let first = true;
    return (piece) => {
      const bom = first && piece[0] === 0xef && piece[1] === 0xbb && piece[2] === 0xbf;
      first = false;
      return bom ? piece.subarray(3) : piece;
    };
  }
  const decoder = new TextDecoder(encoding);
  const encoder = new TextEncoder();
  return (piece, last) => encoder.encode(decoder.decode(piece, { stream: !last }));
}

function sniffEncoding(head: Uint8Array): string {
  const [a, b, c, d] = head;
  if ((a === 0xff && b === 0xfe) || (a === 0x3c && b === 0 && c === 0x3f && d === 0)) return 'utf-16le';
  if ((a === 0xfe && b === 0xff) || (a === 0 && b === 0x3c && c === 0 && d === 0x3f)) return 'utf-16be';
  return 'utf-8';
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  if (a.byteLength === 0) return b;
  const whole = new Uint8Array(a.byteLength + b.byteLength);
  whole.set(a);
  whole.set(b, a.byteLength);
  return whole;
}

/** A small package part read whole as UTF-8, or null when the package has no such part. */
async function smallPart(bytes: Uint8Array, entries: Map<string, ZipEntry>, path: string): Promise<Uint8Array | null> {
  const entry = entries.get(path);
  if (!entry) return null;
  let text: Uint8Array = new Uint8Array(0);
  await streamXml(bytes, entry, MAX_PACKAGE_XML_BYTES, `${path} 过大`, (piece) => (text = concat(text, piece)));
  return text;
}

type Attributes = Record<string, string | null>;

/** The named attributes of every element with the given local name, or null when the text is not XML. */
function elementsOf(text: Uint8Array, local: string, names: string[]): Attributes[] | null {
  const found: Attributes[] = [];
  const stream: XmlStream = new XmlStream({
    wantText: false,
    open(_uri, name) {
      if (name === local) found.push(Object.fromEntries(names.map((n) => [n, stream.attributeNamed(n)])));
    },
    close() {},
    text() {},
  });
  return parsesWhole(stream, text) ? found : null;
}

function parsesWhole(stream: XmlStream, text: Uint8Array): boolean {
  try {
    stream.write(text);
    stream.end();
    return true;
  } catch (error) {
    if (error instanceof XmlMalformed || error instanceof XmlTooLarge) return false;
    throw error;
  }
}

const OFFICE_DOCUMENT_REL = /\/officeDocument$/;
const WORD_MAIN_TYPE = /(wordprocessingml|ms-word)\.[^+]*main\+xml$/i;

/**
 * Word for the web names the main part differently (word/document22.xml); the package relationships say
 * which part it is. The part must also be declared as a Word main document, so that another kind of Office
 * package is reported as not a docx rather than as a document without paragraphs.
 */
async function declaredMainPart(bytes: Uint8Array, entries: Map<string, ZipEntry>): Promise<ZipEntry | null> {
  const relsText = await smallPart(bytes, entries, '_rels/.rels');
  const rels = relsText === null ? null : elementsOf(relsText, 'Relationship', ['Type', 'TargetMode', 'Target']);
  if (!rels) return null;
  const target = rels
    .filter((r) => OFFICE_DOCUMENT_REL.test(r.Type ?? ''))
    .filter((r) => (r.TargetMode ?? 'Internal') === 'Internal')
    .map((r) => partPath(r.Target ?? ''))
    .find((p) => p !== '' && entries.has(p));
  if (!target) return null;
  const typesText = await smallPart(bytes, entries, '[Content_Types].xml');
  const overrides = typesText === null ? null : elementsOf(typesText, 'Override', ['PartName', 'ContentType']);
  const defaults = typesText === null ? null : elementsOf(typesText, 'Default', ['Extension', 'ContentType']);
  if (!overrides || !defaults) return null;
  const extension = target.slice(target.lastIndexOf('.') + 1).toLowerCase();
  const override = overrides.find((o) => partPath(o.PartName ?? '').toLowerCase() === target.toLowerCase());
  const byDefault = defaults.find((d) => (d.Extension ?? '').toLowerCase() === extension);
  const contentType = (override ?? byDefault)?.ContentType ?? '';
  return WORD_MAIN_TYPE.test(contentType) ? entries.get(target)! : null;
}

/** Package-relative path of a relationship target or part name, both rooted at the package. */
function partPath(reference: string): string {
  let path = reference.trim();
  try {
    path = decodeURIComponent(path);
  } catch {
    return '';
  }
  return path.replace(/^\/+/, '').replace(/^(\.\/)+/, '');
}

/**
 * The title the author gave the document in its properties, or null. A damaged or missing properties
 * part only means there is no such title: it never fails the analysis.
 */
async function coreTitle(bytes: Uint8Array, entries: Map<string, ZipEntry>): Promise<string | null> {
  let text: Uint8Array | null;
  try {
    text = await smallPart(bytes, entries, CORE_PART);
  } catch (error) {
    if (error instanceof UnpackError) return null;
    throw error;
  }
  if (text === null) return null;
  const title = new Utf8Text();
  let inTitle = 0;
  const handler: XmlHandler = {
    wantText: false,
    open(uri, local) {
      if (uri === DC_NS && local === 'title') inTitle += 1;
      handler.wantText = inTitle > 0;
    },
    close(uri, local) {
      if (uri === DC_NS && local === 'title') inTitle -= 1;
      handler.wantText = inTitle > 0;
    },
    text(piece, start, end) {
      title.append(piece, start, end);
    },
  };
  if (!parsesWhole(new XmlStream(handler), text)) return null;
  const normalized = normalizeText(title.take());
  return normalized === '' ? null : normalized;
}
