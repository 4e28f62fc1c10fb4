/**
 * A streaming, namespace-aware XML reader narrowed to what document analysis needs: start and end tags
 * with their namespace URIs, character data (entities and character references resolved, CDATA included,
 * line ends normalised) only where the handler asks for it, and the well-formedness checks that decide
 * whether a part is readable at all: matching tags, one root, declared prefixes, quoted attributes,
 * known entities, unique attributes, names and characters XML allows, no "]]>" in character data. Document
 * type declarations are refused wherever they are written: Word never writes one, and they are the only way
 * into entity expansion.
 *
 * It reads UTF-8 bytes as they come out of the inflater. Markup is ASCII, so it is scanned as bytes and never
 * decoded; only the text the handler wants, the attribute values it asks for and the names seen for the first
 * time become strings. What is held at any time is one unfinished construct, so memory follows the largest
 * tag, not the document.
 */

export class XmlMalformed extends Error {}
/** A single tag, comment or CDATA section longer than any word processor writes. */
export class XmlTooLarge extends Error {}

export interface XmlHandler {
  /** Whether character data at the current position is wanted; checked before each piece of text. */
  wantText: boolean;
  /**
   * Whether `open` and `close` are wanted for elements of this name; asked once per name and scope of
   * namespace declarations. Without it every element is reported.
   */
  wants?(uri: string, local: string): boolean;
  open(uri: string, local: string): void;
  close(uri: string, local: string): void;
  /**
   * Character data as UTF-8 bytes `start` to `end` of `utf8`, references resolved and line ends normalised; the
   * bytes are only valid during the call. `Utf8Text` joins pieces so that they read as the whole text would.
   */
  text(utf8: Uint8Array, start: number, end: number): void;
}

const XML_NS = 'http://www.w3.org/XML/1998/namespace';
const XMLNS_NS = 'http://www.w3.org/2000/xmlns/';

/** The longest single piece of markup held while waiting for its end: 4 MiB. */
export const MAX_MARKUP_BYTES = 4 * 1024 * 1024;

interface Name {
  uri: string;
  local: string;
  /** Whether the handler is told of elements of this name. */
  wanted: boolean;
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

/** Name characters below U+0080, and those a name may start with; bytes from 0x80 on are checked decoded. */
const ASCII_NAME = new Uint8Array(256);
const ASCII_NAME_START = new Uint8Array(256);
for (let c = 0; c < 256; c += 1) {
  const letter = (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x5f || c === 0x3a;
  ASCII_NAME_START[c] = letter || c >= 0x80 ? 1 : 0;
  ASCII_NAME[c] = letter || (c >= 0x30 && c <= 0x39) || c === 0x2d || c === 0x2e || c >= 0x80 ? 1 : 0;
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

function isXmlName(text: string): boolean {
  if (text === '') return false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    const ok =
      c < 0x80 ? (i === 0 ? ASCII_NAME_START : ASCII_NAME)[c] === 1 : (i === 0 ? isWideNameStart : isWideNameChar)(c);
    if (!ok) return false;
  }
  return true;
}

/** Kept whatever it starts with: a U+FEFF in the text is text. */
const utf8 = new TextDecoder('utf-8', { ignoreBOM: true });
const encoder = new TextEncoder();
const EMPTY = new Uint8Array(0);

/** A name as written, decoded and checked once, then found again by its bytes. */
class NameEntry {
  readonly colon: number;
  readonly prefix: string;
  readonly local: string;
  /** Not a qualified name: a colon first or last, or more than one. */
  readonly badQualified: boolean;
  readonly declaresNamespace: boolean;
  next: NameEntry | null = null;
  /** The scope generation `resolved` belongs to, and the one the prefix was last found declared in. */
  resolvedIn = -1;
  resolved: Name = { uri: '', local: '', wanted: false };
  checkedIn = -1;

  constructor(
    readonly bytes: Uint8Array,
    readonly text: string,
    readonly hash: number,
  ) {
    this.colon = text.indexOf(':');
    this.prefix = this.colon < 0 ? '' : text.slice(0, this.colon);
    this.local = this.colon < 0 ? text : text.slice(this.colon + 1);
    this.badQualified = this.colon >= 0 && (this.colon === 0 || this.local === '' || this.local.indexOf(':') >= 0);
    this.declaresNamespace = text === 'xmlns' || this.prefix === 'xmlns';
  }

  sameBytes(buf: Uint8Array, start: number, end: number): boolean {
    const bytes = this.bytes;
    if (bytes.length !== end - start) return false;
    for (let i = 0; i < bytes.length; i += 1) if (bytes[i] !== buf[start + i]) return false;
    return true;
  }
}

/** Names by their bytes; forgotten wholesale when a document uses more than any real one does. */
class NameTable {
  private readonly entries = new Map<number, NameEntry>();
  private size = 0;
  /** The last name found for each slot: a document uses a few dozen names over and over. */
  private readonly recent: Array<NameEntry | null> = new Array<NameEntry | null>(1024).fill(null);

  find(buf: Uint8Array, start: number, end: number): NameEntry {
    let hash = 0x811c9dc5;
    for (let i = start; i < end; i += 1) hash = Math.imul(hash ^ buf[i], 16777619);
    const recent = this.recent[hash & 1023];
    if (recent !== null && recent.hash === hash && recent.sameBytes(buf, start, end)) return recent;
    let entry: NameEntry | null = this.entries.get(hash) ?? null;
    while (entry && !entry.sameBytes(buf, start, end)) entry = entry.next;
    entry ??= this.add(buf, start, end, hash);
    this.recent[hash & 1023] = entry;
    return entry;
  }

  private add(buf: Uint8Array, start: number, end: number, hash: number): NameEntry {
    const text = utf8.decode(buf.subarray(start, end));
    if (!isXmlName(text)) throw new XmlMalformed(`bad name ${text}`);
    if (this.size >= 4096) {
      this.entries.clear();
      this.recent.fill(null);
      this.size = 0;
    }
    const entry = new NameEntry(buf.slice(start, end), text, hash);
    entry.next = this.entries.get(hash) ?? null;
    this.entries.set(hash, entry);
    this.size += 1;
    return entry;
  }
}

export class XmlStream {
  /** Unread bytes from `pos` on; a view of `store` once a construct has had to wait for the next piece. */
  private buf: Uint8Array = EMPTY;
  private store: Uint8Array = EMPTY;
  private pos = 0;
  private consumed = 0;
  private bomChecked = false;
  private open: NameEntry[] = [];
  private resolved: Name[] = [];
  private prefixes = new Map<string, string>([['xml', XML_NS]]);
  private undo: Array<Array<[string, string | undefined]> | null> = [];
  private generation = 0;
  private readonly names = new NameTable();
  private rootSeen = false;
  // Resumable scan of the construct that starts at `pos`.
  private scanAt = 0;
  private scanState = S_NAME;
  private scanQuote = 0;
  private ampInTag = false;
  /** Attribute offsets of the current tag, relative to `pos`: name start, name end, value start, value end. */
  private attrs: number[] = [];
  private attrCount = 0;
  private attrNames: NameEntry[] = [];
  private tagBase = 0;

  constructor(private readonly handler: XmlHandler) {}

  private reported = 0;

  /** The depth of the element being reported to `open` or `close`: 1 for the root. */
  get depth(): number {
    return this.reported;
  }

  /** Reads the next piece, which must not change afterwards: unread bytes are kept without a copy. */
  write(chunk: Uint8Array): void {
    this.hold(chunk);
    if (!this.bomChecked) {
      if (this.buf.length < 3) return;
      this.skipBom();
    }
    this.pump(false);
  }

  end(): void {
    if (!this.bomChecked) this.skipBom();
    this.pump(true);
    if (this.pos < this.buf.length) throw new XmlMalformed('unfinished markup');
    if (!this.rootSeen || this.open.length > 0) throw new XmlMalformed('no root element or unclosed element');
  }

  /** The kept entry of the start tag being reported to `open`; null for a tag not kept. */
  private currentTag: SeenTag | null = null;

  /**
   * What the handler noted, through `noteTag`, about an earlier start tag of exactly the same bytes in the same
   * namespace scope (its attributes are then the same); undefined when there is none. Lets a handler read
   * the attributes of a tag Word writes thousands of times only once.
   */
  get tagNote(): unknown {
    return this.currentTag?.memo;
  }

  /** Keeps `note` for the later start tags of the same bytes as the one being reported to `open`. */
  noteTag(note: unknown): void {
    if (this.currentTag) this.currentTag.memo = note;
  }

  /** An attribute of the start tag being reported to `open`, by namespace and local name. */
  attribute(uri: string, local: string): string | null {
    for (let k = 0; k < this.attrCount; k += 1) {
      const name = this.attrNames[k];
      if (name.local !== local) continue;
      const attrUri = name.colon < 0 ? '' : this.prefixUri(name.prefix);
      if (attrUri === uri) return this.attrValue(k);
    }
    return null;
  }

  /** An attribute of the start tag being reported to `open`, by its qualified name. */
  attributeNamed(qualified: string): string | null {
    for (let k = 0; k < this.attrCount; k += 1) if (this.attrNames[k].text === qualified) return this.attrValue(k);
    return null;
  }

  private attrValue(k: number): string {
    const base = this.tagBase;
    const raw = utf8.decode(this.buf.subarray(base + this.attrs[4 * k + 2], base + this.attrs[4 * k + 3]));
    return decodeText(raw, true);
  }

  /** A byte-order mark at the start of the text is no part of the document. */
  private skipBom(): void {
    this.bomChecked = true;
    const b = this.buf;
    if (this.pos === 0 && b.length >= 3 && b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) this.pos = 3;
    // Positions count from after the mark: an XML declaration right after it is at the start.
    this.consumed -= this.pos;
  }

  /** Joins the unread bytes and the new piece, growing the store by doubling so a long construct costs linear time. */
  private hold(chunk: Uint8Array): void {
    const rest = this.buf.length - this.pos;
    this.consumed += this.pos;
    if (rest === 0) {
      this.buf = chunk;
      this.pos = 0;
      return;
    }
    const need = rest + chunk.length;
    const inStore = this.buf.buffer === this.store.buffer && this.buf.byteOffset === this.store.byteOffset;
    if (this.store.length < need) {
      const grown = new Uint8Array(Math.max(need, 2 * this.store.length, 1 << 16));
      grown.set(this.buf.subarray(this.pos));
      this.store = grown;
    } else if (!inStore) this.store.set(this.buf.subarray(this.pos));
    else if (this.pos > 0) this.store.copyWithin(0, this.pos, this.buf.length);
    this.store.set(chunk, rest);
    this.buf = this.store.subarray(0, need);
    this.pos = 0;
  }

  /**
   * The raw checks for the inside of a comment, CDATA section or instruction, whose bytes no other check
   * reads: characters XML does not allow and declarations.
   */
  private checkBody(from: number, to: number): void {
    const buf = this.buf;
    for (let i = from; i < to; i += 1) {
      const c = buf[i];
      if (c >= 0x3d) {
        if (c === 0xef && forbiddenWide(buf, i)) throw new XmlMalformed('a character XML does not allow');
      } else if (c < 0x20) {
        if (c !== 0x09 && c !== 0x0a && c !== 0x0d) throw new XmlMalformed('a character XML does not allow');
      } else if (c === 0x3c) {
        if (matchFolded(buf, i, DOCTYPE) === 1 || matchFolded(buf, i, ENTITY) === 1) {
          throw new XmlMalformed('declarations are not read');
        }
      }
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
      if (buf[pos] !== 0x3c) {
        let lt = textEnd(buf, pos);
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
      if (pos + 1 >= len) return this.need(final, pos);
      const next = buf[pos + 1];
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
    if (this.buf.length - heldFrom > MAX_MARKUP_BYTES) throw new XmlTooLarge('markup too long');
  }

  /**
   * Text without a following '<' yet: hand on what cannot change, keep a possibly split reference, CR, "]]>"
   * or character.
   */
  private partialText(pos: number, len: number): void {
    const buf = this.buf;
    let cut = len;
    // A reference is short: only the last few bytes can hold one cut off.
    for (let k = len - 1; k >= pos && k >= len - 65; k -= 1) {
      if (buf[k] === 0x3b) break;
      if (buf[k] === 0x26) {
        cut = k;
        break;
      }
    }
    if (cut > pos && buf[cut - 1] === 0x0d) cut -= 1;
    if (cut > pos && buf[cut - 1] === 0x5d) cut -= 1;
    if (cut > pos && buf[cut - 1] === 0x5d) cut -= 1;
    if (cut === len) cut = characterStart(buf, pos, len);
    if (len - cut > 64) throw new XmlMalformed('unterminated reference');
    if (cut > pos) this.textRun(pos, cut);
    this.pos = cut;
  }

  // The next '&', carriage return and "]]>" at or after a position: each searched once per stretch of text.
  private readonly amps = new NextMatch((buf, from) => buf.indexOf(0x26, from));
  private readonly returns = new NextMatch((buf, from) => buf.indexOf(0x0d, from));
  private readonly cdataEnds = new NextMatch(findCdataEnd);

  private textRun(from: number, to: number): void {
    const buf = this.buf;
    if (this.open.length === 0) {
      for (let i = from; i < to; i += 1) if (!isSpace(buf[i])) throw new XmlMalformed('text outside the root');
      return;
    }
    if (this.cdataEnds.at(this.buf, from) + 3 <= to) throw new XmlMalformed(']]> in character data');
    const references = this.amps.at(this.buf, from) < to;
    if (this.handler.wantText) {
      if (references || this.returns.at(this.buf, from) < to) {
        const resolved = encoder.encode(decodeText(utf8.decode(buf.subarray(from, to)), false));
        this.handler.text(resolved, 0, resolved.length);
      } else this.handler.text(buf, from, to);
    } else if (references) decodeText(utf8.decode(buf.subarray(from, to)), false);
  }

  private endTag(pos: number, final: boolean): boolean {
    const buf = this.buf;
    let gt = pos + 2;
    while (gt < buf.length && buf[gt] !== 0x3e) gt += 1;
    if (gt === buf.length) {
      this.need(final, pos);
      return false;
    }
    let nameEnd = gt;
    while (nameEnd > pos + 2 && isSpace(buf[nameEnd - 1])) nameEnd -= 1;
    const open = this.open.pop();
    if (!open || !(open.sameBytes(buf, pos + 2, nameEnd) || sameDecoded(open, buf, pos + 2, nameEnd))) {
      throw new XmlMalformed(`end tag does not match ${open?.text}`);
    }
    const resolved = this.resolved.pop()!;
    this.pos = gt + 1;
    this.leaveScope();
    this.reportClose(resolved);
    return true;
  }

  private bang(pos: number, final: boolean): boolean {
    const buf = this.buf;
    if (buf.length - pos < 9 && !final) {
      this.need(final, pos);
      return false;
    }
    if (startsWith(buf, pos, COMMENT_OPEN)) {
      const close = findPair(buf, pos + Math.max(4, this.scanAt), 0x2d, 0x2d);
      if (close < 0 || close + 2 >= buf.length) {
        this.scanAt = Math.max(4, buf.length - 2 - pos);
        this.need(final, pos);
        return false;
      }
      if (buf[close + 2] !== 0x3e) throw new XmlMalformed('double hyphen in a comment');
      this.checkBody(pos + 4, close);
      this.pos = close + 3;
      return true;
    }
    if (startsWith(buf, pos, CDATA_OPEN)) {
      if (this.open.length === 0) throw new XmlMalformed('CDATA outside the root');
      const close = findCdataEnd(buf, pos + Math.max(9, this.scanAt));
      if (close < 0) {
        this.scanAt = Math.max(9, buf.length - 2 - pos);
        this.need(final, pos);
        return false;
      }
      this.checkBody(pos + 9, close);
      if (this.handler.wantText) {
        if (this.returns.at(buf, pos + 9) < close) {
          const normalized = encoder.encode(normalizeLineEnds(utf8.decode(buf.subarray(pos + 9, close))));
          this.handler.text(normalized, 0, normalized.length);
        } else this.handler.text(buf, pos + 9, close);
      }
      this.pos = close + 3;
      return true;
    }
    throw new XmlMalformed('declarations are not read');
  }

  private instruction(pos: number, final: boolean): boolean {
    const buf = this.buf;
    const close = findPair(buf, pos + Math.max(2, this.scanAt), 0x3f, 0x3e);
    if (close < 0) {
      this.scanAt = Math.max(2, buf.length - 1 - pos);
      this.need(final, pos);
      return false;
    }
    this.checkBody(pos + 2, close);
    let targetEnd = pos + 2;
    while (targetEnd < close && !isSpace(buf[targetEnd])) targetEnd += 1;
    const target = utf8.decode(buf.subarray(pos + 2, targetEnd));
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
      this.currentTag = null;
      if (this.seenBefore(pos)) return true;
      this.attrCount = 0;
      this.ampInTag = false;
      if (ASCII_NAME_START[buf[pos + 1]] !== 1) throw new XmlMalformed('bad tag name');
    }
    const attrs = this.attrs;
    let nameEnd = -1;
    let selfClosing = false;
    scan: for (; i < len; i += 1) {
      let c = buf[i];
      switch (state) {
        case S_NAME:
          // Names and the white space between attributes are taken whole rather than a byte per turn.
          while (ASCII_NAME[c] === 1 && i + 1 < len) c = buf[(i += 1)];
          if (ASCII_NAME[c] === 1) break;
          if (isSpace(c)) state = S_SPACE;
          else if (c === 0x3e) nameEnd = i;
          else if (c === 0x2f) state = S_SLASH;
          else throw new XmlMalformed('bad tag name');
          break;
        case S_SPACE:
        case S_AFTER_VALUE:
          while (isSpace(c) && i + 1 < len) {
            state = S_SPACE;
            c = buf[(i += 1)];
          }
          if (isSpace(c)) state = S_SPACE;
          else if (c === 0x3e) nameEnd = i;
          else if (c === 0x2f) state = S_SLASH;
          else if (state === S_AFTER_VALUE || ASCII_NAME_START[c] !== 1) throw new XmlMalformed('bad attribute');
          else {
            state = S_ATTR;
            attrs[4 * this.attrCount] = i - pos;
          }
          break;
        case S_ATTR:
          while (ASCII_NAME[c] === 1 && i + 1 < len) c = buf[(i += 1)];
          if (ASCII_NAME[c] === 1) break;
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
          // On to the closing quote, refusing '<' and characters XML does not allow, noting references.
          let k = i;
          for (; k < len; k += 1) {
            const v = buf[k];
            if (v === quote) break;
            if (v >= 0x3d) {
              if (v !== 0xef) continue;
              if (k + 2 >= len) break;
              if (forbiddenWide(buf, k)) throw new XmlMalformed('a character XML does not allow');
            } else if (v === 0x3c) throw new XmlMalformed('< in an attribute value');
            else if (v === 0x26) this.ampInTag = true;
            else if (v < 0x20 && v !== 0x09 && v !== 0x0a && v !== 0x0d) {
              throw new XmlMalformed('a character XML does not allow');
            }
          }
          if (k >= len || buf[k] !== quote) {
            // Resumed from the first byte not yet decided.
            i = k;
            break scan;
          }
          i = k;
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
      this.scanAt = i - pos;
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
      const c = buf[nameStop];
      if (isSpace(c) || c === 0x2f || c === 0x3e) break;
      nameStop += 1;
    }
    const element = this.names.find(buf, pos + 1, nameStop);
    if (this.open.length === 0 && this.rootSeen) throw new XmlMalformed('a second root element');
    this.rootSeen = true;
    this.tagBase = pos;
    for (let k = 0; k < this.attrCount; k += 1) {
      this.attrNames[k] = this.names.find(buf, pos + this.attrs[4 * k], pos + this.attrs[4 * k + 1]);
    }
    if (this.ampInTag) for (let k = 0; k < this.attrCount; k += 1) this.attrValue(k);
    const declares = this.enterScope();
    const name = this.resolve(element);
    this.checkAttributePrefixes();
    if (this.attrCount > 1) this.checkUniqueAttributes();
    if (!declares) this.remember(pos, gt, element, selfClosing);
    return this.enter(element, name, gt, selfClosing);
  }

  /** Opens a start tag that has passed every check. */
  private enter(element: NameEntry, name: Name, gt: number, selfClosing: boolean): boolean {
    this.open.push(element);
    this.resolved.push(name);
    this.pos = gt + 1;
    if (name.wanted) {
      this.reported = this.open.length;
      this.handler.open(name.uri, name.local);
    }
    if (selfClosing) {
      this.open.pop();
      this.resolved.pop();
      this.leaveScope();
      this.reportClose(name);
    }
    return true;
  }

  private reportClose(name: Name): void {
    if (!name.wanted) return;
    this.reported = this.open.length + 1;
    this.handler.close(name.uri, name.local);
  }

  /**
   * Word writes the same tags over and over: a start tag whose bytes equal one already checked in the same
   * scope passes the same checks, so only its bytes are compared. Tags that declare namespaces are not kept.
   */
  private readonly seen: Array<SeenTag | null> = new Array<SeenTag | null>(256).fill(null);

  private seenBefore(pos: number): boolean {
    const buf = this.buf;
    if (pos + 8 > buf.length) return false;
    const tag = this.seen[tagSlot(buf, pos)];
    if (tag === null || tag.generation !== this.generation) return false;
    const bytes = tag.bytes;
    const end = pos + bytes.length;
    if (end > buf.length) return false;
    for (let i = pos + 1, k = 1; i < end; i += 1, k += 1) if (buf[i] !== bytes[k]) return false;
    if (this.open.length === 0 && this.rootSeen) throw new XmlMalformed('a second root element');
    this.tagBase = pos;
    this.attrCount = tag.attrNames.length;
    for (let k = 0; k < tag.attrs.length; k += 1) this.attrs[k] = tag.attrs[k];
    for (let k = 0; k < this.attrCount; k += 1) this.attrNames[k] = tag.attrNames[k];
    this.undo.push(null);
    this.currentTag = tag;
    return this.enter(tag.element, this.resolve(tag.element), end - 1, tag.selfClosing);
  }

  private remember(pos: number, gt: number, element: NameEntry, selfClosing: boolean): void {
    if (gt - pos >= 512 || pos + 8 > gt) return;
    this.seen[tagSlot(this.buf, pos)] = this.currentTag = {
      bytes: this.buf.slice(pos, gt + 1),
      generation: this.generation,
      element,
      attrs: this.attrs.slice(0, 4 * this.attrCount),
      attrNames: this.attrNames.slice(0, this.attrCount),
      selfClosing,
      // Every entry has the same shape from the start, so that reading the kept tags stays fast.
      memo: undefined,
    };
  }

  /**
   * Applies the tag's namespace declarations; the undo list restores the outer scope at its end tag. Whether
   * the tag declared any.
   */
  private enterScope(): boolean {
    let undo: Array<[string, string | undefined]> | null = null;
    for (let k = 0; k < this.attrCount; k += 1) {
      const attr = this.attrNames[k];
      if (!attr.declaresNamespace) continue;
      const prefix = attr.colon < 0 ? '' : attr.text.slice(6);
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
    if (undo) this.generation += 1;
    this.undo.push(undo);
    return undo !== null;
  }

  private leaveScope(): void {
    const undo = this.undo.pop();
    if (!undo) return;
    for (let k = undo.length - 1; k >= 0; k -= 1) {
      const [prefix, previous] = undo[k];
      if (previous === undefined) this.prefixes.delete(prefix);
      else this.prefixes.set(prefix, previous);
    }
    this.generation += 1;
  }

  private resolve(element: NameEntry): Name {
    if (element.resolvedIn === this.generation) return element.resolved;
    if (element.badQualified) throw new XmlMalformed(`bad name ${element.text}`);
    const uri = element.colon < 0 ? (this.prefixes.get('') ?? '') : this.prefixUri(element.prefix);
    element.resolved = { uri, local: element.local, wanted: this.handler.wants?.(uri, element.local) ?? true };
    element.resolvedIn = this.generation;
    return element.resolved;
  }

  private checkAttributePrefixes(): void {
    for (let k = 0; k < this.attrCount; k += 1) {
      const attr = this.attrNames[k];
      if (attr.colon < 0 || attr.checkedIn === this.generation) continue;
      if (attr.badQualified) throw new XmlMalformed('bad attribute name');
      if (attr.prefix !== 'xmlns') this.prefixUri(attr.prefix);
      attr.checkedIn = this.generation;
    }
  }

  /**
   * No two attributes of a tag may share a name, nor a local name under two prefixes bound to one namespace.
   * Namespace declarations are exempt: a prefix declared twice keeps its first namespace, as the engine's
   * parser has it. Tags have a handful of attributes; a tag with very many is checked through a set.
   */
  private checkUniqueAttributes(): void {
    const n = this.attrCount;
    const names = this.attrNames;
    if (n > 16) {
      const seen = new Set<string>();
      for (let k = 0; k < n; k += 1) {
        const name = names[k];
        if (name.declaresNamespace) continue;
        const key = name.colon < 0 ? ` ${name.text}` : `${this.prefixUri(name.prefix)} ${name.local}`;
        if (seen.has(key)) throw new XmlMalformed('an attribute given twice');
        seen.add(key);
      }
      return;
    }
    for (let k = 1; k < n; k += 1) {
      const name = names[k];
      if (name.declaresNamespace) continue;
      for (let j = 0; j < k; j += 1) {
        const other = names[j];
        if (other.text === name.text) throw new XmlMalformed('an attribute given twice');
        if (other.local !== name.local || name.colon < 0 || other.colon < 0) continue;
        if (this.prefixUri(name.prefix) === this.prefixUri(other.prefix)) {
          throw new XmlMalformed('an attribute given twice');
        }
      }
    }
  }
}

const DOCTYPE = new TextEncoder().encode('<!doctype');
const ENTITY = new TextEncoder().encode('<!entity');
const COMMENT_OPEN = new TextEncoder().encode('<!--');
const CDATA_OPEN = new TextEncoder().encode('<![CDATA[');

function startsWith(buf: Uint8Array, at: number, prefix: Uint8Array): boolean {
  if (buf.length - at < prefix.length) return false;
  for (let i = 0; i < prefix.length; i += 1) if (buf[at + i] !== prefix[i]) return false;
  return true;
}

/**
 * 1 when `lower` stands at `at` with its ASCII letters in either case, 0 when not, -1 when the data ends
 * first.
 */
function matchFolded(data: Uint8Array, at: number, lower: Uint8Array): number {
  for (let i = 0; i < lower.length; i += 1) {
    if (at + i >= data.length) return -1;
    const b = data[at + i];
    const p = lower[i];
    if (b !== p && !(p >= 0x61 && p <= 0x7a && (b | 0x20) === p)) return 0;
  }
  return 1;
}

/** A start tag as checked once: what its checks found, to be used again for the same bytes. */
interface SeenTag {
  bytes: Uint8Array;
  generation: number;
  element: NameEntry;
  attrs: number[];
  attrNames: NameEntry[];
  selfClosing: boolean;
  /** What the handler made of this tag's attributes, kept for the next tag of the same bytes. */
  memo?: unknown;
}

/** The slot of the start tag at `pos` among those seen: its first eight bytes, hashed. */
function tagSlot(buf: Uint8Array, pos: number): number {
  let hash = 0x811c9dc5;
  for (let i = pos + 1; i < pos + 8; i += 1) hash = Math.imul(hash ^ buf[i], 16777619);
  return (hash ^ (hash >>> 16)) & 255;
}

/** Whether the 0xEF at `at` starts U+FFFE or U+FFFF, which XML does not allow. */
function forbiddenWide(buf: Uint8Array, at: number): boolean {
  return buf[at + 1] === 0xbf && (buf[at + 2] === 0xbe || buf[at + 2] === 0xbf);
}

/**
 * The '<' that ends the text starting at `from`, or -1 when the buffer ends first; refuses characters XML
 * does not allow on the way. An 0xEF too near the end to decide is left to the held bytes' next scan.
 */
function textEnd(buf: Uint8Array, from: number): number {
  const len = buf.length;
  for (let i = from; i < len; i += 1) {
    const c = buf[i];
    if (c >= 0x3d) {
      if (c === 0xef && forbiddenWide(buf, i)) throw new XmlMalformed('a character XML does not allow');
    } else if (c === 0x3c) return i;
    else if (c < 0x20 && c !== 0x09 && c !== 0x0a && c !== 0x0d) {
      throw new XmlMalformed('a character XML does not allow');
    }
  }
  return -1;
}

/**
 * Where a search next matches at or after a position, or the buffer's length. The answer holds until the
 * position passes it or the buffer changes, so a run of short texts costs one search, not one each.
 */
class NextMatch {
  private found = -1;
  private searched: Uint8Array = EMPTY;

  constructor(private readonly search: (buf: Uint8Array, from: number) => number) {}

  at(buf: Uint8Array, from: number): number {
    if (this.searched !== buf || this.found < from) {
      const at = this.search(buf, from);
      this.found = at < 0 ? buf.length : at;
      this.searched = buf;
    }
    return this.found;
  }
}

/** The start of the first "]]>" at or after `from`, or -1. */
function findCdataEnd(buf: Uint8Array, from: number): number {
  // Searched by ']', which markup rarely holds, rather than by '>', which ends every tag.
  for (let at = buf.indexOf(0x5d, from); at >= 0; at = buf.indexOf(0x5d, at + 1)) {
    if (buf[at + 1] === 0x5d && buf[at + 2] === 0x3e) return at;
  }
  return -1;
}

/** The first position at or after `from` where bytes `a` and `b` follow each other, or -1. */
function findPair(buf: Uint8Array, from: number, a: number, b: number): number {
  for (let at = buf.indexOf(a, from); at >= 0 && at + 1 < buf.length; at = buf.indexOf(a, at + 1)) {
    if (buf[at + 1] === b) return at;
  }
  return -1;
}

/**
 * Where the character that `end` may cut starts: a lead byte within the last three bytes whose sequence
 * runs past `end` holds everything from it back; otherwise `end` itself.
 */
function characterStart(buf: Uint8Array, from: number, end: number): number {
  let lead = end;
  while (lead > from && end - lead < 3 && (buf[lead - 1] & 0xc0) === 0x80) lead -= 1;
  if (lead === from) return end;
  const c = buf[lead - 1];
  if (c < 0xc0) return end;
  const size = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  return end - (lead - 1) < size ? lead - 1 : end;
}

/**
 * Pieces of character data joined as UTF-8 and decoded once. A piece that ends inside a character is decoded
 * on its own first, so that bytes UTF-8 does not allow read as they would in the whole text, not joined to
 * the next piece.
 */
export class Utf8Text {
  private bytes = new Uint8Array(256);
  private length = 0;

  /** Bytes `start` to `end` of `data`, copied by hand: a view per short piece would cost more than the copy. */
  append(data: Uint8Array, start: number, end: number): void {
    if (start >= end) return;
    if (characterStart(data, start, end) !== end) {
      const whole = encoder.encode(utf8.decode(data.subarray(start, end)));
      this.append(whole, 0, whole.length);
      return;
    }
    const length = this.length;
    if (length + end - start > this.bytes.length) {
      const grown = new Uint8Array(Math.max(2 * this.bytes.length, length + end - start));
      grown.set(this.bytes.subarray(0, length));
      this.bytes = grown;
    }
    const bytes = this.bytes;
    for (let i = start, k = length; i < end; i += 1, k += 1) bytes[k] = data[i];
    this.length = length + end - start;
  }

  /** The text so far, which is then forgotten. */
  take(): string {
    const text = utf8.decode(this.bytes.subarray(0, this.length));
    this.length = 0;
    return text;
  }
}

/** How many UTF-16 code units the UTF-8 text takes once decoded, for well-formed text. */
export function utf16Length(utf8Text: Uint8Array, start: number, end: number): number {
  let units = 0;
  for (let i = start; i < end; i += 1) {
    const b = utf8Text[i];
    if (b < 0x80 || b >= 0xc0) units += b >= 0xf0 ? 2 : 1;
  }
  return units;
}

/** Names that differ only in bytes UTF-8 does not allow read the same once decoded, as the engine has them. */
function sameDecoded(name: NameEntry, buf: Uint8Array, start: number, end: number): boolean {
  let wide = false;
  for (let i = start; i < end && !wide; i += 1) wide = buf[i] >= 0x80;
  return wide && utf8.decode(buf.subarray(start, end)) === name.text;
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
