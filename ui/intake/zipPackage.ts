/**
 * A narrow zip reader for .docx packages: the central directory is read and checked whole, and one entry
 * at a time is inflated as a stream with the engine's own inflater, its size and CRC checked as it comes.
 * Only what a package needs: stored and deflated entries, zip64 records, no encryption.
 */

/** A failure while unpacking; its message follows the unpacking prefix. */
export class UnpackError extends Error {}

export const zipMessages = {
  notZip: '这不是 zip 压缩包（docx 文件本应是一个 zip 压缩包）',
  damaged: '压缩包已损坏（目录、大小或校验和与内容不符），请重新导出或重新下载',
  encrypted: '文件已加密，请先在 Word 中取消密码保护',
  method: '压缩包使用了不支持的压缩方式',
} as const;

export interface ZipEntry {
  name: string;
  method: number;
  flags: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

const END_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const LOCAL_SIGNATURE = 0x04034b50;

const damaged = () => new UnpackError(zipMessages.damaged);

/** Every entry of the archive by name; the directory must hold exactly the entries its end record counts. */
export function readDirectory(bytes: Uint8Array): Map<string, ZipEntry> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEndRecord(bytes, view);
  if (end < 0) throw new UnpackError(zipMessages.notZip);
  let count = view.getUint16(end + 10, true);
  let directorySize = view.getUint32(end + 12, true);
  let directoryOffset = view.getUint32(end + 16, true);
  // 65,535 entries or a 4 GiB offset are also what the end record says when the zip64 record holds the
  // real figures; only a zip64 locator right before it says that it does.
  const locator = end - 20;
  if (locator >= 0 && view.getUint32(locator, true) === ZIP64_LOCATOR_SIGNATURE) {
    const at = Number(view.getBigUint64(locator + 8, true));
    if (at + 56 > bytes.byteLength || view.getUint32(at, true) !== ZIP64_END_SIGNATURE) throw damaged();
    count = Number(view.getBigUint64(at + 32, true));
    directorySize = Number(view.getBigUint64(at + 40, true));
    directoryOffset = Number(view.getBigUint64(at + 48, true));
  }
  if (directoryOffset + directorySize > end) throw damaged();

  const decoder = new TextDecoder('utf-8');
  const entries = new Map<string, ZipEntry>();
  let at = directoryOffset;
  for (let k = 0; k < count; k += 1) {
    if (at + 46 > end || view.getUint32(at, true) !== CENTRAL_SIGNATURE) throw damaged();
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const next = at + 46 + nameLength + extraLength + commentLength;
    if (next > end) throw damaged();
    const entry: ZipEntry = {
      name: decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      crc: view.getUint32(at + 16, true),
      compressedSize: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      localOffset: view.getUint32(at + 42, true),
    };
    readZip64Extra(view, at + 46 + nameLength, extraLength, entry);
    if (!entries.has(entry.name)) entries.set(entry.name, entry);
    at = next;
  }
  if (at !== directoryOffset + directorySize) throw damaged();
  return entries;
}

function findEndRecord(bytes: Uint8Array, view: DataView): number {
  const lowest = Math.max(0, bytes.byteLength - 22 - 0xffff);
  for (let at = bytes.byteLength - 22; at >= lowest; at -= 1) {
    if (view.getUint32(at, true) !== END_SIGNATURE) continue;
    // The comment must fit in the file; otherwise the signature is inside data. Some writers leave a
    // stray byte or two after the record, which other readers accept too.
    if (at + 22 + view.getUint16(at + 20, true) <= bytes.byteLength) return at;
  }
  return -1;
}

/** Sizes and offset saturated at 0xFFFFFFFF are given in the zip64 extra field, in this order. */
function readZip64Extra(view: DataView, from: number, length: number, entry: ZipEntry): void {
  const saturated = 0xffffffff;
  if (entry.size !== saturated && entry.compressedSize !== saturated && entry.localOffset !== saturated) return;
  for (let at = from; at + 4 <= from + length;) {
    const id = view.getUint16(at, true);
    const size = view.getUint16(at + 2, true);
    if (id === 0x0001) {
      let field = at + 4;
      const take = () => {
        if (field + 8 > at + 4 + size) throw damaged();
        const value = Number(view.getBigUint64(field, true));
        field += 8;
        return value;
      };
      if (entry.size === saturated) entry.size = take();
      if (entry.compressedSize === saturated) entry.compressedSize = take();
      if (entry.localOffset === saturated) entry.localOffset = take();
      return;
    }
    at += 4 + size;
  }
  throw damaged();
}

/** The entry's stored bytes, after its local header. */
function entryData(bytes: Uint8Array, entry: ZipEntry): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.byteLength || view.getUint32(at, true) !== LOCAL_SIGNATURE) throw damaged();
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  if (start + entry.compressedSize > bytes.byteLength) throw damaged();
  return bytes.subarray(start, start + entry.compressedSize);
}

/**
 * CRC-32 tables for eight bytes at a time: table k gives the CRC of a byte followed by k zero bytes. A
 * byte-at-a-time loop was a third of the time spent on a thesis in the app window's engine.
 */
const CRC_TABLES = (() => {
  const tables = new Int32Array(256 * 8);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    tables[n] = c;
  }
  for (let n = 0; n < 256; n += 1) {
    for (let k = 1; k < 8; k += 1) {
      const previous = tables[256 * (k - 1) + n];
      tables[256 * k + n] = tables[previous & 0xff] ^ (previous >>> 8);
    }
  }
  return tables;
})();

export function crc32(chunk: Uint8Array, crc = 0): number {
  const t = CRC_TABLES;
  let c = ~crc;
  let i = 0;
  for (const end = chunk.length - 7; i < end; i += 8) {
    const low = c ^ (chunk[i] | (chunk[i + 1] << 8) | (chunk[i + 2] << 16) | (chunk[i + 3] << 24));
    c =
      t[1792 + (low & 0xff)] ^
      t[1536 + ((low >>> 8) & 0xff)] ^
      t[1280 + ((low >>> 16) & 0xff)] ^
      t[1024 + (low >>> 24)] ^
      t[768 + chunk[i + 4]] ^
      t[512 + chunk[i + 5]] ^
      t[256 + chunk[i + 6]] ^
      t[chunk[i + 7]];
  }
  for (; i < chunk.length; i += 1) c = t[(c ^ chunk[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

/**
 * The compressed bytes in small slices, each given only when the inflater asks: an engine inflates a
 * whole input chunk at once, and one chunk of a bomb can stand for hundreds of megabytes.
 */
function slices(data: Uint8Array, size = 4096): ReadableStream<Uint8Array<ArrayBuffer>> {
  let at = 0;
  return new ReadableStream(
    {
      pull(controller) {
        if (at >= data.byteLength) return controller.close();
        controller.enqueue(data.slice(at, (at += size)));
      },
    },
    { highWaterMark: 0 },
  );
}

export interface InflateOptions {
  /** Give up as soon as more than this many bytes come out, whatever size the entry declares. */
  limit: number;
  overLimit: string;
}

/**
 * The entry's content chunk by chunk. The last chunk is handed on only after the size and CRC have been
 * checked, so a consumer never finishes on content the archive does not vouch for.
 */
export async function* inflateEntry(
  bytes: Uint8Array,
  entry: ZipEntry,
  options: InflateOptions,
): AsyncGenerator<Uint8Array> {
  if (entry.flags & 1) throw new UnpackError(zipMessages.encrypted);
  if (entry.method !== 0 && entry.method !== 8) throw new UnpackError(zipMessages.method);
  if (entry.size > options.limit) throw new UnpackError(options.overLimit);
  const data = entryData(bytes, entry);
  let total = 0;
  let crc = 0;
  let held: Uint8Array | null = null;
  const check = (chunk: Uint8Array) => {
    total += chunk.byteLength;
    if (total > options.limit) throw new UnpackError(options.overLimit);
    crc = crc32(chunk, crc);
  };
  if (entry.method === 0) {
    const step = 1 << 16;
    for (let at = 0; at < data.byteLength; at += step) {
      const chunk = data.subarray(at, Math.min(data.byteLength, at + step));
      check(chunk);
      if (held) yield held;
      held = chunk;
    }
  } else {
    const reader = slices(data).pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    try {
      for (;;) {
        let next: ReadableStreamReadResult<Uint8Array>;
        try {
          next = await reader.read();
        } catch {
          throw damaged();
        }
        if (next.done) break;
        check(next.value);
        if (held) yield held;
        held = next.value;
      }
    } finally {
      reader.cancel().catch(() => undefined);
    }
  }
  if (total !== entry.size || crc !== entry.crc) throw damaged();
  if (held) yield held;
}
