/**
 * The analysis as it was before it streamed: JSZip, the whole main part as one string, the engine's DOM
 * parser. Kept for tests only, as the reference the streaming reader must equal on every document.
 */
import JSZip from 'jszip';
import type { DocAnalysis } from '../records/docTypes';
import { compoundFileMessage } from '../intake/fileSignature';
import { invalidDocxMessage } from '../records';
import {
  MAX_FILE_BYTES,
  assembleAnalysis,
  checkFileName,
  checkFileSize,
  messages,
  type ParagraphFacts,
} from '../intake/analyzeText';

export const W_NS = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';

/**
 * A Word package inflates to far less than this; past it the entry is a decompression bomb, and reading on
 * would only exhaust memory.
 */
export const MAX_XML_BYTES = 256 * 1024 * 1024;
const MAX_PACKAGE_XML_BYTES = 4 * 1024 * 1024;

const MAIN_PART = 'word/document.xml';

/** A file to analyse, wherever it came from: the bytes are read only after the name and size pass. */
export interface DocSource {
  name: string;
  size: number;
  read(): Promise<ArrayBuffer | Uint8Array>;
}

export type AnalysisResult = { ok: true; value: DocAnalysis } | { ok: false; message: string };

/** Milliseconds spent in each stage of one analysis. */
export interface AnalysisPhases {
  readMs: number;
  inflateMs: number;
  parseMs: number;
  analyseMs: number;
}

interface XmlParser {
  parseFromString(text: string, type: 'application/xml'): Document;
}

export interface AnalyzeOptions {
  now?: () => number;
  createParser?: () => XmlParser;
  maxXmlBytes?: number;
  onPhases?: (phases: AnalysisPhases) => void;
}

/** A failure while unpacking; its message follows the unpacking prefix. */
class UnpackError extends Error {}

export async function analyzeDocx(source: DocSource, options: AnalyzeOptions = {}): Promise<AnalysisResult> {
  const now = options.now ?? (() => performance.now());
  const createParser = options.createParser ?? (() => new DOMParser());
  const started = now();

  const nameCheck = checkFileName(source.name);
  if (!nameCheck.ok) return nameCheck;
  const sizeCheck = checkFileSize(source.size);
  if (!sizeCheck.ok) return sizeCheck;

  let bytes: Uint8Array;
  let xml: string;
  let read: number;
  try {
    bytes = toBytes(await source.read());
    read = now();
    // The size given with the file is only a claim; the bytes are what gets unpacked.
    if (bytes.byteLength > MAX_FILE_BYTES) return { ok: false, message: messages.tooLarge };
    const compound = compoundFileMessage(bytes);
    if (compound) return { ok: false, message: compound };
    xml = await readMainPart(bytes, createParser, options.maxXmlBytes ?? MAX_XML_BYTES);
  } catch (error) {
    // Worded as the app words it: its own unpacking failures after the prefix, the zip library's English
    // ones as "not a Word document".
    if (!(error instanceof UnpackError)) return { ok: false, message: invalidDocxMessage };
    return { ok: false, message: messages.unpackPrefix + failureText(error) };
  }
  const inflated = now();

  const doc = parseXml(createParser, xml);
  if (!doc) return { ok: false, message: messages.malformed };
  const parsed = now();

  const paragraphs = readParagraphs(doc);
  if (paragraphs.length === 0) return { ok: false, message: messages.noParagraphs };
  const analysis = assembleAnalysis({
    fileName: source.name,
    sizeBytes: source.size,
    paragraphs,
    tableCount: countElements(doc, 'tbl'),
    figureCount: countElements(doc, 'drawing') + countElements(doc, 'pict'),
  });
  const finished = now();
  options.onPhases?.({
    readMs: read - started,
    inflateMs: inflated - read,
    parseMs: parsed - inflated,
    analyseMs: finished - parsed,
  });
  return { ok: true, value: { ...analysis, parsedMs: Math.max(1, Math.round(finished - started)) } };
}

function toBytes(data: ArrayBuffer | Uint8Array): Uint8Array {
  return data instanceof Uint8Array ? data : new Uint8Array(data);
}

function failureText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

async function readMainPart(bytes: Uint8Array, createParser: () => XmlParser, maxXmlBytes: number): Promise<string> {
  const zip = await JSZip.loadAsync(bytes);
  const path = zip.file(MAIN_PART) ? MAIN_PART : await declaredMainPart(zip, createParser);
  const entry = path ? zip.file(path) : null;
  if (!entry) throw new UnpackError(messages.missingMain);
  return inflateText(entry, maxXmlBytes, `正文解压后超过 ${maxXmlBytes / 1048576} MB，文件可能已损坏`);
}

const OFFICE_DOCUMENT_REL = /\/officeDocument$/;
const WORD_MAIN_TYPE = /(wordprocessingml|ms-word)\.[^+]*main\+xml$/i;

/**
 * Word for the web names the main part differently (word/document22.xml); the package relationships say
 * which part it is. The part must also be declared as a Word main document, so that another kind of Office
 * package is reported as not a docx rather than as a document without paragraphs.
 */
async function declaredMainPart(zip: JSZip, createParser: () => XmlParser): Promise<string | null> {
  const rels = await readPackageXml(zip, '_rels/.rels', createParser);
  if (!rels) return null;
  const target = Array.from(rels.getElementsByTagName('Relationship'))
    .filter((r) => OFFICE_DOCUMENT_REL.test(r.getAttribute('Type') ?? ''))
    .filter((r) => (r.getAttribute('TargetMode') ?? 'Internal') === 'Internal')
    .map((r) => partPath(r.getAttribute('Target') ?? ''))
    .find((p) => p !== '' && zip.file(p));
  if (!target) return null;
  const types = await readPackageXml(zip, '[Content_Types].xml', createParser);
  if (!types) return null;
  const extension = target.slice(target.lastIndexOf('.') + 1).toLowerCase();
  const override = Array.from(types.getElementsByTagName('Override')).find(
    (o) => partPath(o.getAttribute('PartName') ?? '').toLowerCase() === target.toLowerCase(),
  );
  const byDefault = Array.from(types.getElementsByTagName('Default')).find(
    (d) => (d.getAttribute('Extension') ?? '').toLowerCase() === extension,
  );
  const contentType = (override ?? byDefault)?.getAttribute('ContentType') ?? '';
  return WORD_MAIN_TYPE.test(contentType) ? target : null;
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

async function readPackageXml(zip: JSZip, path: string, createParser: () => XmlParser): Promise<Document | null> {
  const entry = zip.file(path);
  if (!entry) return null;
  const text = await inflateText(entry, MAX_PACKAGE_XML_BYTES, `${path} 过大`);
  return parseXml(createParser, text);
}

interface ChunkStream {
  on(event: 'data', callback: (chunk: Uint8Array) => void): ChunkStream;
  on(event: 'error', callback: (error: unknown) => void): ChunkStream;
  on(event: 'end', callback: () => void): ChunkStream;
  resume(): ChunkStream;
  pause(): ChunkStream;
}

/**
 * Inflates one entry chunk by chunk and decodes it as UTF-8 (a leading byte-order mark dropped), giving up
 * as soon as more than `limit` bytes come out, whatever size the archive declares for the entry.
 */
function inflateText(entry: JSZip.JSZipObject, limit: number, overLimit: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const stream = (entry as unknown as { internalStream(type: 'uint8array'): ChunkStream }).internalStream(
      'uint8array',
    );
    const chunks: Uint8Array[] = [];
    let total = 0;
    let settled = false;
    const fail = (error: unknown) => {
      if (settled) return;
      settled = true;
      chunks.length = 0;
      stream.pause();
      reject(error);
    };
    stream
      .on('data', (chunk) => {
        // The inflater finishes its current input block after a pause; those chunks are dropped here.
        if (settled) return;
        total += chunk.byteLength;
        if (total > limit) return fail(new UnpackError(overLimit));
        chunks.push(chunk);
      })
      .on('error', fail)
      .on('end', () => {
        if (settled) return;
        settled = true;
        // One decode of the whole entry is several times faster than decoding chunk by chunk.
        resolve(new TextDecoder('utf-8').decode(concat(chunks, total)));
      })
      .resume();
  });
}

function concat(chunks: Uint8Array[], total: number): Uint8Array {
  if (chunks.length === 1) return chunks[0];
  const whole = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.byteLength;
  }
  return whole;
}

// A document type declaration is the only way into entity expansion and external fetches, and Word never
// writes one; refusing it before the parser sees the text closes both.
const DECLARATION = /<!(DOCTYPE|ENTITY)/i;

/** The parsed document, or null when the text is not well-formed XML (or declares a document type). */
function parseXml(createParser: () => XmlParser, text: string): Document | null {
  if (DECLARATION.test(text)) return null;
  const doc = createParser().parseFromString(text, 'application/xml');
  // Engines report errors with a parsererror element, not always as the root.
  if (!doc.documentElement || doc.getElementsByTagNameNS('*', 'parsererror').length > 0) return null;
  return doc;
}

function countElements(doc: Document, localName: string): number {
  return doc.getElementsByTagNameNS(W_NS, localName).length;
}

function attribute(element: Element, localName: string): string | null {
  if (element.hasAttributeNS(W_NS, localName)) return element.getAttributeNS(W_NS, localName);
  return element.getAttribute(`w:${localName}`);
}

function firstInside(element: Element, localName: string): Element | null {
  return element.getElementsByTagNameNS(W_NS, localName)[0] ?? null;
}

/** Every paragraph below the root, nested ones (text boxes, table cells) included, in document order. */
export function readParagraphs(doc: Document): ParagraphFacts[] {
  const facts: ParagraphFacts[] = [];
  for (const p of Array.from(doc.documentElement.getElementsByTagNameNS(W_NS, 'p'))) {
    let rawText = '';
    // Text and line breaks in document order: a break is a line end the sentence rules read.
    for (const el of Array.from(p.getElementsByTagNameNS(W_NS, '*'))) {
      if (el.localName === 't') rawText += el.textContent ?? '';
      else if (el.localName === 'br' || el.localName === 'cr') rawText += '\n';
    }
    const props = firstInside(p, 'pPr');
    const style = props && firstInside(props, 'pStyle');
    const outline = props && firstInside(props, 'outlineLvl');
    facts.push({
      rawText,
      hasProps: props !== null,
      style: style ? attribute(style, 'val') : null,
      outline: outline ? attribute(outline, 'val') : null,
    });
  }
  return facts;
}
