/**
 * A streaming, namespace-aware XML reader narrowed to what document analysis needs: start and end tags
 * with their namespace URIs, character data (entities and character references resolved, CDATA included,
 * line ends normalised) only where the handler asks for it, and the well-formedness checks that decide
 * whether a part is readable at all: matching tags, one root, declared prefixes, quoted attributes,
 * known entities, unique attributes, names and characters XML allows, no "]]>" in character data. Document
 * type declarations are refused: Word never writes one, and they are the only way into entity expansion.
 * Text is taken chunk by chunk; what is held at any time is one unfinished construct, so memory follows the
 * largest tag, not the document.
 */

export class XmlMalformed extends Error {}
/** A single tag, comment or CDATA section longer than any word processor writes. */
export class XmlTooLarge extends Error {}

export interface XmlHandler {
  /** Whether character data at the current position is wanted; checked before each piece of text. */
  wantText: boolean;
  open(uri: string, local: string): void;
  close(uri: string, local: string): void;
  text(chunk: string): void;
}

const XML_NS = 'http://www.w3.org/XML/1998/namespace';
const XMLNS_NS = 'http://www.w3.org/2000/xmlns/';

/** The longest single piece of markup held while waiting for its end: 4 Mi characters. */
export const MAX_MARKUP_CHARS = 4 * 1024 * 1024;

interface Name {
  uri: string;
  local: string;
}

// Tag scanner states, resumable across chunks.
const S_NAME = 0;
const S_SPACE = 1; // after the name or a value: white space, an attribute name, '/' or '>'
const S_ATTR = 2;
const S_AFTER_ATTR = 3; // white space before '='
const S_EQ = 4; // after '=': white space before the quote
const S_VALUE = 5;
const S_AFTER_VALUE = 6; // right after the closing quote: white space, '/' or '>'
const S_SLASH = 7; // after '/': only '>'

const isSpace = (c: number) => c === 0x20 || c === 0x09 || c === 0x0a || c === 0x0d;

/**
 * Control characters other than tab and line ends. With U+FFFE and U+FFFF, which XML leaves out too, searched
 * apart: the class without them is the faster search in both engines the interface runs in.
 */
// eslint-disable-next-line no-control-regex -- finding control characters is the point
const CONTROL_CHAR = /[\0-\x08\x0b\x0c\x0e-\x1f]/;

/** Name characters below U+0080, and those a name may start with. */
const ASCII_NAME = new Uint8Array(128);
const ASCII_NAME_START = new Uint8Array(128);
for (let c = 0; c < 128; c += 1) {
  const letter = (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x5f || c === 0x3a;
  ASCII_NAME_START[c] = letter ? 1 : 0;
  ASCII_NAME[c] = letter || (c >= 0x30 && c <= 0x39) || c === 0x2d || c === 0x2e ? 1 : 0;
}

/**
 * Name start characters from U+0080 on. Surrogates stand for the planes above: those of planes 1 to 14 are
 * allowed, planes 15 and 16 are not.
 */
function isWideNameStart(c: number): boolean {
  return (
    (c >= 0xc0 && c <= 0x2ff && c !== 0xd7 && c !== 0xf7) ||
    (c >= 0x370 && c <= 0x1fff && c !== 0x37e) ||
    c === 0x200c ||
    c === 0x200d ||
    (c >= 0x2070 && c <= 0x218f) ||
    (c >= 0x2c00 && c <= 0x2fef) ||
    (c >= 0x3001 && c <= 0xdb7f) ||
    (c >= 0xdc00 && c <= 0xdfff) ||
    (c >= 0xf900 && c <= 0xfdcf) ||
    (c >= 0xfdf0 && c <= 0xfffd)
  );
}

function isWideNameChar(c: number): boolean {
  return isWideNameStart(c) || c === 0xb7 || (c >= 0x300 && c <= 0x36f) || c === 0x203f || c === 0x2040;
}

const isNameStart = (c: number) => (c < 0x80 ? ASCII_NAME_START[c] === 1 : isWideNameStart(c));
const isNameChar = (c: number) => (c < 0x80 ? ASCII_NAME[c] === 1 : isWideNameChar(c));

export class XmlStream {
  private buf = '';
  private pos = 0;
  private consumed = 0;
  private names: string[] = [];
  private resolved: Name[] = [];
  private prefixes = new Map<string, string>([['xml', XML_NS]]);
  private undo: Array<Array<[string, string | undefined]> | null> = [];
  private cache = new Map<string, Name>();
  private rootSeen = false;
  // Resumable scan of the construct that starts at `pos`.
  private scanAt = 0;
  private scanState = S_NAME;
  private scanQuote = 0;
  private ampInTag = false;
  /** Attribute offsets of the current tag, relative to `pos`: name start, name end, value start, value end. */
  private attrs: number[] = [];
  private attrCount = 0;
  private tagBase = 0;

  constructor(private readonly handler: XmlHandler) {}

  write(chunk: string): void {
    // A byte-order mark decoded as a character is no part of the document.
    if (this.consumed === 0 && this.buf === '' && chunk.charCodeAt(0) === 0xfeff) chunk = chunk.slice(1);
    this.checkCharacters(chunk);
    this.ampAt = -1;
    this.cdataEndAt = -1;
    if (this.pos > 0) {
      this.consumed += this.pos;
      this.buf = this.buf.slice(this.pos) + chunk;
      this.pos = 0;
    } else {
      this.buf += chunk;
    }
    this.pump(false);
  }

  end(): void {
    this.pump(true);
    if (this.pos < this.buf.length) throw new XmlMalformed('unfinished markup');
    if (!this.rootSeen || this.names.length > 0) throw new XmlMalformed('no root element or unclosed element');
  }

  /** An attribute of the start tag being reported to `open`, by namespace and local name. */
  attribute(uri: string, local: string): string | null {
    for (let k = 0; k < this.attrCount; k += 1) {
      const name = this.attrName(k);
      const colon = name.indexOf(':');
      const attrLocal = colon < 0 ? name : name.slice(colon + 1);
      if (attrLocal !== local) continue;
      const attrUri = colon < 0 ? '' : this.prefixUri(name.slice(0, colon));
      if (attrUri === uri) return this.attrValue(k);
    }
    return null;
  }

  /** An attribute of the start tag being reported to `open`, by its qualified name. */
  attributeNamed(qualified: string): string | null {
    for (let k = 0; k < this.attrCount; k += 1) if (this.attrName(k) === qualified) return this.attrValue(k);
    return null;
  }

  private attrName(k: number): string {
    return this.buf.slice(this.tagBase + this.attrs[4 * k], this.tagBase + this.attrs[4 * k + 1]);
  }

  private attrValue(k: number): string {
    const raw = this.buf.slice(this.tagBase + this.attrs[4 * k + 2], this.tagBase + this.attrs[4 * k + 3]);
    return decodeText(raw, true);
  }

  /**
   * Refuses characters XML does not allow anywhere in the text, in one search of the piece. The text comes
   * from a decoder, which never leaves a lone surrogate.
   */
  private checkCharacters(chunk: string): void {
    if (CONTROL_CHAR.test(chunk) || chunk.indexOf('\ufffe') >= 0 || chunk.indexOf('\uffff') >= 0) {
      throw new XmlMalformed('a character XML does not allow');
    }
  }

  private prefixUri(prefix: string): string {
    if (prefix === 'xmlns') return XMLNS_NS;
    const uri = this.prefixes.get(prefix);
    if (uri === undefined || uri === '') throw new XmlMalformed(`undeclared prefix ${prefix}`);
    return uri;
  }

  private pump(final: boolean): void {
    const buf = this.buf;
    const len = buf.length;
    while (this.pos < len) {
      const pos = this.pos;
      if (buf.charCodeAt(pos) !== 0x3c) {
        let lt = buf.indexOf('<', pos);
        if (lt < 0) {
          if (!final) {
            this.partialText(pos, len);
            return;
          }
          lt = len;
        }
        this.textRun(pos, lt);
        this.pos = lt;
        continue;
      }
      if (pos + 1 >= len) return this.need(final, len);
      const next = buf.charCodeAt(pos + 1);
      let done: boolean;
      if (next === 0x2f) done = this.endTag(pos, final);
      else if (next === 0x21) done = this.bang(pos, final);
      else if (next === 0x3f) done = this.instruction(pos, final);
      else done = this.startTag(pos, final);
      if (!done) return;
      this.scanAt = 0;
      this.scanState = S_NAME;
    }
  }

  private need(final: boolean, heldFrom: number): void {
    if (final) throw new XmlMalformed('unfinished markup');
    if (this.buf.length - heldFrom > MAX_MARKUP_CHARS) throw new XmlTooLarge('markup too long');
  }

  /** Text without a following '<' yet: hand on what cannot change, keep a possibly split reference or CR. */
  private partialText(pos: number, len: number): void {
    let cut = len;
    const amp = this.buf.lastIndexOf('&', len - 1);
    if (amp >= pos && this.buf.indexOf(';', amp) < 0) cut = amp;
    if (cut > pos && this.buf.charCodeAt(cut - 1) === 0x0d) cut -= 1;
    // "]]" may be the start of a "]]>" that the next piece completes.
    if (cut > pos && this.buf.charCodeAt(cut - 1) === 0x5d) cut -= 1;
    if (cut > pos && this.buf.charCodeAt(cut - 1) === 0x5d) cut -= 1;
    if (len - cut > 64) throw new XmlMalformed('unterminated reference');
    if (cut > pos) this.textRun(pos, cut);
    this.pos = cut;
  }

  /** Where the next '&' at or after `from` is, or the buffer's length; searched once per stretch. */
  private ampAt = -1;

  private nextAmp(from: number): number {
    if (this.ampAt < from) {
      const at = this.buf.indexOf('&', from);
      this.ampAt = at < 0 ? this.buf.length : at;
    }
    return this.ampAt;
  }

  /** Where the next "]]>" at or after `from` is, or the buffer's length; searched once per stretch. */
  private cdataEndAt = -1;

  private nextCdataEnd(from: number): number {
    if (this.cdataEndAt < from) {
      const at = this.buf.indexOf(']]>', from);
      this.cdataEndAt = at < 0 ? this.buf.length : at;
    }
    return this.cdataEndAt;
  }

  private textRun(from: number, to: number): void {
    const buf = this.buf;
    if (this.names.length === 0) {
      for (let i = from; i < to; i += 1)
        if (!isSpace(buf.charCodeAt(i))) throw new XmlMalformed('text outside the root');
      return;
    }
    if (this.nextCdataEnd(from) + 3 <= to) throw new XmlMalformed(']]> in character data');
    if (this.handler.wantText) this.handler.text(decodeText(buf.slice(from, to), false));
    else if (this.nextAmp(from) < to) decodeText(buf.slice(from, to), false);
  }

  private endTag(pos: number, final: boolean): boolean {
    const gt = this.buf.indexOf('>', pos + 2);
    if (gt < 0) {
      this.need(final, pos);
      return false;
    }
    let nameEnd = gt;
    while (nameEnd > pos + 2 && isSpace(this.buf.charCodeAt(nameEnd - 1))) nameEnd -= 1;
    const name = this.buf.slice(pos + 2, nameEnd);
    const open = this.names.pop();
    if (open !== name) throw new XmlMalformed(`end tag ${name} does not match ${open}`);
    const resolved = this.resolved.pop()!;
    this.pos = gt + 1;
    this.leaveScope();
    this.handler.close(resolved.uri, resolved.local);
    return true;
  }

  private bang(pos: number, final: boolean): boolean {
    const buf = this.buf;
    if (buf.length - pos < 9 && !final) {
      this.need(final, pos);
      return false;
    }
    if (buf.startsWith('<!--', pos)) {
      const close = buf.indexOf('--', pos + Math.max(4, this.scanAt));
      if (close < 0 || close + 2 >= buf.length) {
        this.scanAt = Math.max(4, buf.length - 2 - pos);
        this.need(final, pos);
        return false;
      }
      if (buf.charCodeAt(close + 2) !== 0x3e) throw new XmlMalformed('double hyphen in a comment');
      this.pos = close + 3;
      return true;
    }
    if (buf.startsWith('<![CDATA[', pos)) {
      if (this.names.length === 0) throw new XmlMalformed('CDATA outside the root');
      const close = buf.indexOf(']]>', pos + Math.max(9, this.scanAt));
      if (close < 0) {
        this.scanAt = Math.max(9, buf.length - 2 - pos);
        this.need(final, pos);
        return false;
      }
      if (this.handler.wantText) this.handler.text(normalizeLineEnds(buf.slice(pos + 9, close)));
      this.pos = close + 3;
      return true;
    }
    throw new XmlMalformed('declarations are not read');
  }

  private instruction(pos: number, final: boolean): boolean {
    const close = this.buf.indexOf('?>', pos + Math.max(2, this.scanAt));
    if (close < 0) {
      this.scanAt = Math.max(2, this.buf.length - 1 - pos);
      this.need(final, pos);
      return false;
    }
    let targetEnd = pos + 2;
    while (targetEnd < close && !isSpace(this.buf.charCodeAt(targetEnd))) targetEnd += 1;
    const target = this.buf.slice(pos + 2, targetEnd);
    if (target === '') throw new XmlMalformed('instruction without a target');
    if (target.toLowerCase() === 'xml' && (target !== 'xml' || this.consumed + pos !== 0)) {
      throw new XmlMalformed('XML declaration not at the start');
    }
    this.pos = close + 2;
    return true;
  }

  private startTag(pos: number, final: boolean): boolean {
    const buf = this.buf;
    const len = buf.length;
    let i = pos + (this.scanAt === 0 ? 1 : this.scanAt);
    let state = this.scanAt === 0 ? S_NAME : this.scanState;
    let quote = this.scanQuote;
    if (this.scanAt === 0) {
      this.attrCount = 0;
      this.ampInTag = false;
      if (!isNameStart(buf.charCodeAt(pos + 1))) throw new XmlMalformed('bad tag name');
    }
    const attrs = this.attrs;
    let nameEnd = -1;
    let selfClosing = false;
    for (; i < len; i += 1) {
      const c = buf.charCodeAt(i);
      switch (state) {
        case S_NAME:
          if (isNameChar(c)) break;
          if (isSpace(c)) state = S_SPACE;
          else if (c === 0x3e) nameEnd = i;
          else if (c === 0x2f) state = S_SLASH;
          else throw new XmlMalformed('bad tag name');
          break;
        case S_SPACE:
        case S_AFTER_VALUE:
          if (isSpace(c)) state = S_SPACE;
          else if (c === 0x3e) nameEnd = i;
          else if (c === 0x2f) state = S_SLASH;
          else if (state === S_AFTER_VALUE || !isNameStart(c)) throw new XmlMalformed('bad attribute');
          else {
            state = S_ATTR;
            attrs[4 * this.attrCount] = i - pos;
          }
          break;
        case S_ATTR:
          if (isNameChar(c)) break;
          if (c === 0x3d) {
            attrs[4 * this.attrCount + 1] = i - pos;
            state = S_EQ;
          } else if (isSpace(c)) {
            attrs[4 * this.attrCount + 1] = i - pos;
            state = S_AFTER_ATTR;
          } else throw new XmlMalformed('bad attribute name');
          break;
        case S_AFTER_ATTR:
          if (c === 0x3d) state = S_EQ;
          else if (!isSpace(c)) throw new XmlMalformed('attribute without a value');
          break;
        case S_EQ:
          if (c === 0x22 || c === 0x27) {
            quote = c;
            attrs[4 * this.attrCount + 2] = i + 1 - pos;
            state = S_VALUE;
          } else if (!isSpace(c)) throw new XmlMalformed('unquoted attribute value');
          break;
        case S_VALUE: {
          // Skip ahead to the closing quote; only '<' and '&' matter on the way.
          const close = buf.indexOf(quote === 0x22 ? '"' : "'", i);
          const end = close < 0 ? len : close;
          for (let k = i; k < end; k += 1) {
            const v = buf.charCodeAt(k);
            if (v === 0x3c) throw new XmlMalformed('< in an attribute value');
            if (v === 0x26) this.ampInTag = true;
          }
          if (close < 0) {
            i = len - 1;
            break;
          }
          i = close;
          attrs[4 * this.attrCount + 3] = i - pos;
          this.attrCount += 1;
          state = S_AFTER_VALUE;
          break;
        }
        case S_SLASH:
          if (c !== 0x3e) throw new XmlMalformed('/ inside a tag');
          selfClosing = true;
          nameEnd = i;
          break;
      }
      if (nameEnd >= 0) break;
    }
    if (nameEnd < 0) {
      this.scanAt = len - pos;
      this.scanState = state;
      this.scanQuote = quote;
      this.need(final, pos);
      return false;
    }
    return this.finishStartTag(pos, i, selfClosing);
  }

  private finishStartTag(pos: number, gt: number, selfClosing: boolean): boolean {
    const buf = this.buf;
    let nameStop = pos + 1;
    while (nameStop < gt) {
      const c = buf.charCodeAt(nameStop);
      if (isSpace(c) || c === 0x2f || c === 0x3e) break;
      nameStop += 1;
    }
    const raw = buf.slice(pos + 1, nameStop);
    if (this.names.length === 0 && this.rootSeen) throw new XmlMalformed('a second root element');
    this.rootSeen = true;
    this.tagBase = pos;
    if (this.ampInTag) for (let k = 0; k < this.attrCount; k += 1) this.attrValue(k);
    this.enterScope();
    const name = this.resolve(raw);
    this.checkAttributePrefixes();
    if (this.attrCount > 1) this.checkUniqueAttributes();
    this.names.push(raw);
    this.resolved.push(name);
    this.pos = gt + 1;
    this.handler.open(name.uri, name.local);
    if (selfClosing) {
      this.names.pop();
      this.resolved.pop();
      this.leaveScope();
      this.handler.close(name.uri, name.local);
    }
    return true;
  }

  /** Applies the tag's namespace declarations; the undo list restores the outer scope at its end tag. */
  private enterScope(): void {
    let undo: Array<[string, string | undefined]> | null = null;
    for (let k = 0; k < this.attrCount; k += 1) {
      const start = this.tagBase + this.attrs[4 * k];
      if (!this.buf.startsWith('xmlns', start)) continue;
      const end = this.tagBase + this.attrs[4 * k + 1];
      let prefix: string;
      if (end === start + 5) prefix = '';
      else if (this.buf.charCodeAt(start + 5) === 0x3a) prefix = this.buf.slice(start + 6, end);
      else continue;
      const uri = this.attrValue(k);
      if (prefix !== '' && uri === '') throw new XmlMalformed('empty namespace for a prefix');
      if (prefix === 'xmlns' || (prefix === 'xml') !== (uri === XML_NS) || uri === XMLNS_NS) {
        throw new XmlMalformed('reserved namespace');
      }
      // The first declaration of a prefix on a tag holds.
      if (undo?.some(([declared]) => declared === prefix)) continue;
      (undo ??= []).push([prefix, this.prefixes.get(prefix)]);
      this.prefixes.set(prefix, uri);
    }
    if (undo) {
      this.cache.clear();
      this.generation += 1;
    }
    this.undo.push(undo);
  }

  private leaveScope(): void {
    const undo = this.undo.pop();
    if (!undo) return;
    for (let k = undo.length - 1; k >= 0; k -= 1) {
      const [prefix, previous] = undo[k];
      if (previous === undefined) this.prefixes.delete(prefix);
      else this.prefixes.set(prefix, previous);
    }
    this.cache.clear();
    this.generation += 1;
  }

  private resolve(raw: string): Name {
    const known = this.cache.get(raw);
    if (known) return known;
    const colon = raw.indexOf(':');
    let name: Name;
    if (colon < 0) name = { uri: this.prefixes.get('') ?? '', local: raw };
    else {
      const local = raw.slice(colon + 1);
      if (colon === 0 || local === '' || local.indexOf(':') >= 0) throw new XmlMalformed(`bad name ${raw}`);
      name = { uri: this.prefixUri(raw.slice(0, colon)), local };
    }
    this.cache.set(raw, name);
    return name;
  }

  /** The last attribute prefix found declared, and the scope generation it was found in. */
  private checkedPrefix = '';
  private checkedIn = -1;
  private generation = 0;

  private checkAttributePrefixes(): void {
    const buf = this.buf;
    for (let k = 0; k < this.attrCount; k += 1) {
      const start = this.tagBase + this.attrs[4 * k];
      const end = this.tagBase + this.attrs[4 * k + 1];
      const known = this.checkedIn === this.generation ? this.checkedPrefix : '';
      const isKnown = known !== '' && buf.startsWith(known, start) && buf.charCodeAt(start + known.length) === 0x3a;
      const colon = isKnown ? start + known.length : buf.indexOf(':', start);
      if (colon < 0 || colon >= end) continue;
      // A qualified name has one colon, with a name on either side.
      if (colon === start || colon + 1 === end) throw new XmlMalformed('bad attribute name');
      for (let i = colon + 1; i < end; i += 1) {
        if (buf.charCodeAt(i) === 0x3a) throw new XmlMalformed('bad attribute name');
      }
      if (isKnown) continue;
      const prefix = buf.slice(start, colon);
      if (prefix === 'xmlns') continue;
      this.prefixUri(prefix);
      this.checkedPrefix = prefix;
      this.checkedIn = this.generation;
    }
  }

  /** Whether attribute `k` is `xmlns` or `xmlns:…`. */
  private declaresNamespace(k: number): boolean {
    const start = this.tagBase + this.attrs[4 * k];
    if (!this.buf.startsWith('xmlns', start)) return false;
    return this.attrs[4 * k + 1] - this.attrs[4 * k] === 5 || this.buf.charCodeAt(start + 5) === 0x3a;
  }

  /**
   * No two attributes of a tag may share a name, nor a local name under two prefixes bound to one namespace.
   * Namespace declarations are exempt: a prefix declared twice keeps its first namespace, as the engine's
   * parser has it. Tags have a handful of attributes; a tag with very many is checked through a set.
   */
  private checkUniqueAttributes(): void {
    const n = this.attrCount;
    if (n > 16) {
      const seen = new Set<string>();
      for (let k = 0; k < n; k += 1) {
        if (this.declaresNamespace(k)) continue;
        const name = this.attrName(k);
        const colon = name.indexOf(':');
        const key = colon < 0 ? ` ${name}` : `${this.prefixUri(name.slice(0, colon))} ${name.slice(colon + 1)}`;
        if (seen.has(key)) throw new XmlMalformed('an attribute given twice');
        seen.add(key);
      }
      return;
    }
    const buf = this.buf;
    const base = this.tagBase;
    const attrs = this.attrs;
    for (let k = 1; k < n; k += 1) {
      if (this.declaresNamespace(k)) continue;
      const start = base + attrs[4 * k];
      const end = base + attrs[4 * k + 1];
      for (let j = 0; j < k; j += 1) {
        const otherStart = base + attrs[4 * j];
        const otherEnd = base + attrs[4 * j + 1];
        // Compared from the end: the local names differ in most pairs, and the prefixes rarely do.
        let a = end - 1;
        let b = otherEnd - 1;
        while (a >= start && b >= otherStart && buf.charCodeAt(a) === buf.charCodeAt(b) && buf.charCodeAt(a) !== 0x3a) {
          a -= 1;
          b -= 1;
        }
        const aStop = a < start ? -1 : buf.charCodeAt(a);
        const bStop = b < otherStart ? -1 : buf.charCodeAt(b);
        if (aStop !== bStop || (aStop !== -1 && aStop !== 0x3a)) continue;
        // The same local name, both without a prefix or both with one.
        if (aStop === -1) throw new XmlMalformed('an attribute given twice');
        const prefix = buf.slice(start, a);
        const otherPrefix = buf.slice(otherStart, b);
        if (prefix === otherPrefix || this.prefixUri(prefix) === this.prefixUri(otherPrefix)) {
          throw new XmlMalformed('an attribute given twice');
        }
      }
    }
  }
}

const PREDEFINED: Record<string, string> = { lt: '<', gt: '>', amp: '&', quot: '"', apos: "'" };

function isXmlChar(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

function normalizeLineEnds(text: string): string {
  return text.indexOf('\r') < 0 ? text : text.replace(/\r\n?/g, '\n');
}

/**
 * Character data or an attribute value with references resolved and line ends normalised; in attribute
 * values literal white space also becomes a space, as a conforming parser reports them.
 */
function decodeText(raw: string, attribute: boolean): string {
  let text = normalizeLineEnds(raw);
  if (attribute && /[\t\n]/.test(text)) text = text.replace(/[\t\n]/g, ' ');
  if (text.indexOf('&') < 0) return text;
  let out = '';
  let from = 0;
  for (let amp = text.indexOf('&'); amp >= 0; amp = text.indexOf('&', from)) {
    const semi = text.indexOf(';', amp);
    if (semi < 0) throw new XmlMalformed('unterminated reference');
    const ref = text.slice(amp + 1, semi);
    let value: string;
    if (ref.charCodeAt(0) === 0x23) {
      const hex = ref.charCodeAt(1) === 0x78;
      const digits = ref.slice(hex ? 2 : 1);
      if (!(hex ? /^[0-9A-Fa-f]+$/ : /^[0-9]+$/).test(digits)) throw new XmlMalformed('bad character reference');
      const code = parseInt(digits, hex ? 16 : 10);
      if (!isXmlChar(code)) throw new XmlMalformed('reference to a character XML does not allow');
      value = String.fromCodePoint(code);
    } else {
      const known = PREDEFINED[ref];
      if (known === undefined || !Object.prototype.hasOwnProperty.call(PREDEFINED, ref)) {
        throw new XmlMalformed(`undeclared entity ${ref}`);
      }
      value = known;
    }
    out += text.slice(from, amp) + value;
    from = semi + 1;
  }
  return out + text.slice(from);
}
