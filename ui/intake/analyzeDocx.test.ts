/**
 * The unpacking side of the analysis and its refusals; the reading of real documents is covered in
 * Chromium (e2e/analyzeDocx.test.ts), against the engine's own parser.
 */
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { encryptedDocxMessage, invalidDocxMessage } from '../records';
import { analyzeDocx, type DocSource } from './analyzeDocx';
import { messages } from './analyzeText';
import { zipMessages } from './zipPackage';
import { MAX_PARAGRAPHS, MAX_TEXT_CHARS } from './mainPartReader';
import { tooLargeMessage } from './analyzeDocx';
import { bombEntry, docx, documentXml, para, rawZip, zipFiles, type RawEntry } from './testing/docxBuilder';

function source(bytes: Uint8Array, name = 'paper.docx', size = bytes.byteLength): DocSource & { reads: number } {
  const s = {
    name,
    size,
    reads: 0,
    read: async () => {
      s.reads += 1;
      return bytes;
    },
  };
  return s;
}

const analyse = (s: DocSource, maxXmlBytes?: number) => analyzeDocx(s, { maxXmlBytes });

describe('checks before reading', () => {
  it.each([
    ['paper.doc', 10, messages.oldFormat],
    ['paper.pdf', 10, messages.notDocx],
    ['paper.docx', 52_428_801, messages.tooLarge],
  ])('refuses %s of %i bytes without reading it', async (name, size, message) => {
    const s = source(new Uint8Array(0), name, size);
    expect(await analyse(s)).toEqual({ ok: false, message });
    expect(s.reads).toBe(0);
  });

  it('refuses bytes beyond the limit even when the stated size was small', async () => {
    const s = source(new Uint8Array(52_428_801), 'paper.docx', 1000);
    expect(await analyse(s)).toEqual({ ok: false, message: messages.tooLarge });
  });
});

/** A compound file head (its signature) followed by a directory entry name in UTF-16LE, when given. */
function compoundFile(streamName?: string): Uint8Array {
  const bytes = new Uint8Array(1536);
  bytes.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  if (streamName) bytes.set(new Uint8Array(Buffer.from(streamName, 'utf16le')), 1024);
  return bytes;
}

const corpus = fileURLToPath(new URL('../../fixtures/docx-real', import.meta.url));

describe('files that are not Word packages get a message saying what to do, never an engine text', () => {
  it.each<[string, () => Uint8Array, string]>([
    [
      'a password-protected document written by Word',
      () => readFileSync(`${corpus}/neg-encrypted-agile.docx`),
      encryptedDocxMessage,
    ],
    ['a minimal compound file holding EncryptionInfo', () => compoundFile('EncryptionInfo'), encryptedDocxMessage],
    ['a Word 97 document renamed to .docx', () => compoundFile('WordDocument'), messages.oldFormat],
    ['a file that is no zip at all', () => new TextEncoder().encode('%PDF-1.7 not a zip at all'), invalidDocxMessage],
    ['a zip cut short before its directory', () => readFileSync(`${corpus}/neg-truncated.docx`), invalidDocxMessage],
  ])('%s', async (_, bytes, message) => {
    expect(await analyse(source(new Uint8Array(bytes())))).toEqual({ ok: false, message });
  });
});

describe('unpacking failures carry the unpacking prefix', () => {
  it('reports a package without a main part and without relationships as missing word/document.xml', async () => {
    const bytes = await zipFiles({ 'word/Document.xml': documentXml(para('大小写不同')) });
    expect(await analyse(source(bytes))).toEqual({
      ok: false,
      message: messages.unpackPrefix + messages.missingMain,
    });
  });

  it('reports a read failure as an unpacking failure', async () => {
    const s: DocSource = { name: 'a.docx', size: 10, read: () => Promise.reject(new Error('读取被拒绝')) };
    expect(await analyse(s)).toEqual({ ok: false, message: '文件无法解包：读取被拒绝' });
  });

  it('uses the plain text form of a failure that carries no message', async () => {
    const s: DocSource = { name: 'a.docx', size: 10, read: () => Promise.reject('gone') };
    expect(await analyse(s)).toEqual({ ok: false, message: '文件无法解包：gone' });
  });
});

describe('hostile packages', () => {
  it('stops inflating a decompression bomb past the cap instead of holding it all', async () => {
    const cap = 4 * 1024 * 1024;
    const bomb = rawZip([bombEntry(24 * 1024 * 1024)]);
    const result = await analyse(source(bomb), cap);
    expect(result).toEqual({ ok: false, message: '文件无法解包：正文解压后超过 4 MB，文件可能已损坏' });
  });

  it('stops a bomb whose headers claim a small size at the cap', async () => {
    const liar = rawZip([bombEntry(24 * 1024 * 1024, 4096)]);
    const result = await analyse(source(liar), 2 * 1024 * 1024);
    expect(result).toEqual({ ok: false, message: '文件无法解包：正文解压后超过 2 MB，文件可能已损坏' });
  });

  it('reports an entry whose real size differs from its declared size as damaged', async () => {
    const xml = new TextEncoder().encode(documentXml(para('正文')));
    const result = await analyse(
      source(rawZip([{ name: 'word/document.xml', data: xml, deflate: true, declaredSize: 1 << 30 }])),
    );
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message.startsWith(messages.unpackPrefix)).toBe(true);
  });

  it.each([
    [
      'nested entities',
      '<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">' +
        '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>' +
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>&c;</w:t></w:r></w:p></w:body></w:document>',
    ],
    [
      'an external entity',
      '<?xml version="1.0"?><!DOCTYPE x [<!ENTITY ext SYSTEM "http://127.0.0.1:9/never">]>' +
        '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>&ext;</w:t></w:r></w:p></w:body></w:document>',
    ],
    ['a lower-case declaration', '<!doctype html><w:document/>'],
    ['a bare entity declaration', '<w:document><!ENTITY x "y"></w:document>'],
    ['a control character in the text', documentXml(para('正文\u0001'))],
    ['"]]>" in the text', documentXml('<w:p><w:r><w:t>正文]]></w:t></w:r></w:p>')],
    ['an attribute given twice', documentXml('<w:p><w:pPr><w:pStyle w:val="1" w:val="2"/></w:pPr></w:p>')],
    ['a character no name may hold', documentXml('<w:p><w:r w$="1"/></w:p>')],
    ['a tag cut off at the end', documentXml(para('正文')).replace('</w:document>', '</w:document')],
  ])('refuses %s as a damaged document', async (_, xml) => {
    expect(await analyse(source(await docx(xml)))).toEqual({ ok: false, message: messages.malformed });
  });
});

const mainEntry = (xml: string | Uint8Array, extra: Partial<RawEntry> = {}): RawEntry => ({
  name: 'word/document.xml',
  data: typeof xml === 'string' ? new TextEncoder().encode(xml) : xml,
  deflate: true,
  ...extra,
});

function utf16(text: string, bigEndian: boolean): Uint8Array {
  const bytes = new Uint8Array(2 + text.length * 2);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, 0xfeff, !bigEndian);
  for (let i = 0; i < text.length; i += 1) view.setUint16(2 + 2 * i, text.charCodeAt(i), !bigEndian);
  return bytes;
}

describe('archive faults', () => {
  const xml = documentXml(para('第一章 绪论') + para('正文内容'));
  const damaged = messages.unpackPrefix + zipMessages.damaged;

  it.each([
    ['little-endian', false],
    ['big-endian', true],
  ])('reads a main part encoded as %s UTF-16', async (_, bigEndian) => {
    const declared = xml.replace('encoding="UTF-8"', 'encoding="UTF-16"');
    const result = await analyse(source(rawZip([mainEntry(utf16(declared, bigEndian))])));
    expect(result.ok && result.value.paragraphs.map((p) => p.text)).toEqual(['第一章 绪论', '正文内容']);
  });

  it('reads a lone surrogate in a UTF-16 part as a replacement character, as it reads a bad UTF-8 byte', async () => {
    const declared = documentXml(para('前@后')).replace('encoding="UTF-8"', 'encoding="UTF-16"');
    const bytes = utf16(declared, false);
    new DataView(bytes.buffer).setUint16(2 + 2 * declared.indexOf('@'), 0xd800, true);
    const result = await analyse(source(rawZip([mainEntry(bytes)])));
    expect(result.ok && result.value.paragraphs.map((p) => p.text)).toEqual(['前\ufffd后']);
  });

  it.each([
    ['little-endian', false],
    ['big-endian', true],
  ])('refuses a control character in a %s UTF-16 part as a damaged document', async (_, bigEndian) => {
    const declared = documentXml(para('正文\u0001')).replace('encoding="UTF-8"', 'encoding="UTF-16"');
    const result = await analyse(source(rawZip([mainEntry(utf16(declared, bigEndian))])));
    expect(result).toEqual({ ok: false, message: messages.malformed });
  });

  it('accepts a package of exactly 65,535 entries, which is no zip64 marker without its locator', async () => {
    const filler = Array.from({ length: 65_534 }, (_, k) => ({ name: `customXml/i${k}.xml`, data: new Uint8Array(0) }));
    const result = await analyse(source(rawZip([mainEntry(xml), ...filler])));
    expect(result.ok && result.value.paragraphCount).toBe(2);
  }, 60_000);

  it.each<[string, Uint8Array]>([
    ['a wrong CRC on the main part', rawZip([mainEntry(xml, { declaredCrc: 0x12345678 })])],
    ['an end record claiming more entries than the directory holds', rawZip([mainEntry(xml)], 2)],
    [
      'an end record claiming fewer entries than the directory holds',
      rawZip([mainEntry(xml), { name: 'a.xml', data: new Uint8Array(1) }], 1),
    ],
    ['a main part shorter than its declared size', rawZip([mainEntry(xml, { declaredSize: 100_000 })])],
  ])('refuses %s as a damaged package', async (_, bytes) => {
    expect(await analyse(source(bytes))).toEqual({ ok: false, message: damaged });
  });
});

describe('documents no thesis reaches', () => {
  it.each([
    ['more paragraphs than the limit', '<w:p/>'.repeat(MAX_PARAGRAPHS + 1)],
    ['more text than the limit', `<w:p><w:r><w:t>${'字'.repeat(MAX_TEXT_CHARS + 1)}</w:t></w:r></w:p>`],
    [
      'a tag longer than any writer makes',
      `<w:p><w:pPr><w:pStyle w:val="${'a'.repeat(5 * 1024 * 1024)}"/></w:pPr></w:p>`,
    ],
  ])(
    'refuses %s with the size message',
    async (_, body) => {
      expect(await analyse(source(rawZip([mainEntry(documentXml(body))])))).toEqual({
        ok: false,
        message: tooLargeMessage,
      });
    },
    60_000,
  );

  it('states the limits in the message', () => {
    expect(tooLargeMessage).toContain('200,000 个段落');
    expect(tooLargeMessage).toContain('5,000,000 个字符');
  });
});
