/**
 * Packages built to hurt a reader of Word documents, with what the new-review page must end in for each: one
 * message, or a normal result where the input is valid after all.
 */
import { messages } from '../intake/analyzeText';
import { tooLargeMessage } from '../intake/analyzeDocx';
import { zipMessages } from '../intake/zipPackage';
import { documentXml, para, repeatedEntry, W, type RawEntry } from '../intake/testing/docxBuilder';
import { thesisXml } from '../bench/generatedThesis';

const MiB = 1024 * 1024;
const HEAD = `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>`;
const TAIL = '</w:body></w:document>';

const paragraphs = (bytes: number) =>
  repeatedEntry(HEAD, para('这是一个普通的正文段落，内容平平无奇，只为把文档撑大。'), TAIL, bytes);

function utf16le(text: string): Uint8Array {
  const bytes = new Uint8Array(2 + text.length * 2);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, 0xfeff, true);
  for (let i = 0; i < text.length; i += 1) view.setUint16(2 + 2 * i, text.charCodeAt(i), true);
  return bytes;
}

const small = new TextEncoder().encode(documentXml(para('第一章 绪论') + para('正文内容')));

export interface HostileCase {
  label: string;
  entries: () => Promise<RawEntry[]>;
  /** The one message the page shows, or null for a normal result. */
  message: string | null;
}

export const hostileCases: HostileCase[] = [
  { label: '60 MiB of plain paragraphs', entries: async () => [await paragraphs(60 * MiB)], message: tooLargeMessage },
  {
    label: '250 MiB of plain paragraphs',
    entries: async () => [await paragraphs(250 * MiB)],
    message: tooLargeMessage,
  },
  {
    label: 'a 100 MiB attribute',
    entries: async () => [
      await repeatedEntry(`${HEAD}<w:p><w:pPr><w:pStyle w:val="`, 'a', `"/></w:pPr></w:p>${TAIL}`, 100 * MiB),
    ],
    message: tooLargeMessage,
  },
  {
    label: 'a 100 MiB text node',
    entries: async () => [await repeatedEntry(`${HEAD}<w:p><w:r><w:t>`, '字', `</w:t></w:r></w:p>${TAIL}`, 100 * MiB)],
    message: tooLargeMessage,
  },
  {
    label: 'a 150,000-character thesis in UTF-16',
    entries: async () => [
      {
        name: 'word/document.xml',
        data: utf16le(thesisXml(150_000, 300).replace('encoding="UTF-8"', 'encoding="UTF-16"')),
        deflate: true,
      },
    ],
    message: null,
  },
  {
    label: 'exactly 65,535 entries',
    entries: async () => [
      { name: 'word/document.xml', data: small, deflate: true },
      ...Array.from({ length: 65_534 }, (_, k) => ({ name: `customXml/i${k}.xml`, data: new Uint8Array(0) })),
    ],
    message: null,
  },
  {
    label: 'a wrong CRC',
    entries: async () => [{ name: 'word/document.xml', data: small, deflate: true, declaredCrc: 0x12345678 }],
    message: messages.unpackPrefix + zipMessages.damaged,
  },
];
