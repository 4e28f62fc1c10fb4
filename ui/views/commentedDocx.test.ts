import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { makeIssue, type Issue } from '../records';
import { addReviewComments, commentedFileName } from './commentedDocx';

const corpus = fileURLToPath(new URL('../../fixtures/docx-real', import.meta.url));
const now = new Date('2026-12-16T09:30:00Z');
const changedParts = new Set([
  'word/document.xml',
  'word/comments.xml',
  '[Content_Types].xml',
  'word/_rels/document.xml.rels',
]);

const decode = (s: string) =>
  s.replace(/&(amp|lt|gt|quot|apos|#\d+|#x[0-9a-f]+);/gi, (_, c: string) =>
    c[0] === '#'
      ? String.fromCodePoint(c[1] === 'x' || c[1] === 'X' ? parseInt(c.slice(2), 16) : +c.slice(1))
      : ({ amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" } as Record<string, string>)[c],
  );

/** The text of every text element in document order, comment marks and run splits aside. */
const textOf = (xml: string) =>
  Array.from(xml.matchAll(/<w:t(?:\s[^>]*)?>([^<]*)<\/w:t>/g), (m) => decode(m[1])).join('');

/** Paragraph texts of the body, for picking quotes the way a review would. */
const paragraphTexts = (xml: string) =>
  Array.from(xml.matchAll(/<w:p[\s>][\s\S]*?<\/w:p>/g), (m) => textOf(m[0])).filter((t) => t.trim().length > 8);

function issuesFor(xml: string): Issue[] {
  const paras = paragraphTexts(xml);
  const pick = (k: number) => paras[Math.min(paras.length - 1, Math.floor((k * paras.length) / 6))];
  return [
    makeIssue('a', 'P0', '引文不可靠', '第 1 章', '方法规范', pick(1).slice(2, 8), '规则 A', '补上来源', '改后的句子'),
    makeIssue('b', 'P1', '整段需重写', '第 2 章', '结构润色', pick(2), '规则 B', '拆成两段'),
    makeIssue('c', 'P1', '同段第二条', '第 2 章', '语言润色', pick(2).slice(0, 4), '规则 C', '换个说法'),
    makeIssue('d', 'P2', '全文术语不一', '全文', '语言润色', '这句话不在文中', '规则 D', '统一术语'),
    makeIssue('e', 'P2', '引号 & <尖括号>', '第 3 章', '语言润色', pick(4).slice(-5), '规则 "E"', '用全角'),
    makeIssue(
      'f',
      'P0',
      '已改的问题',
      '第 4 章',
      '方法规范',
      pick(3).slice(0, 6),
      '规则 F',
      '已改',
      undefined,
      'fixed',
    ),
  ];
}

/** Each file entry's compression method from the package's central directory (0 stored, 8 deflated). */
function entryMethods(bytes: Uint8Array): Map<string, number> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = new Map<string, number>();
  for (let at = 0; at + 46 <= bytes.length; at++) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const nameLength = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (!name.endsWith('/')) out.set(name, view.getUint16(at + 10, true));
    at += 45 + nameLength;
  }
  return out;
}

async function parts(zip: JSZip): Promise<Map<string, Uint8Array>> {
  const out = new Map<string, Uint8Array>();
  for (const name of Object.keys(zip.files))
    if (!zip.files[name].dir) out.set(name, await zip.files[name].async('uint8array'));
  return out;
}

describe('the thesis with review comments', () => {
  it.each([
    ['a research paper written by Word 2010', 'word-paper-outline-levels-references.docx'],
    ['a Word 16 file that already has comments', 'word-comments-rich.docx'],
    ['a Chinese Word 16 file', 'word-zh-headings-1-5.docx'],
  ])(
    'adds one comment per open issue to %s and leaves its text and other parts as they were',
    { timeout: 30_000 },
    async (_name, file) => {
      const original = new Uint8Array(readFileSync(`${corpus}/${file}`));
      const before = await JSZip.loadAsync(original);
      const documentBefore = await before.file('word/document.xml')!.async('string');
      const commentsBefore = (await before.file('word/comments.xml')?.async('string')) ?? '';
      const issues = issuesFor(documentBefore);

      const outcome = await addReviewComments(original, issues, now);
      if (!outcome.ok) throw new Error(outcome.message);
      const after = await JSZip.loadAsync(outcome.value.bytes);
      const documentAfter = await after.file('word/document.xml')!.async('string');
      const commentsAfter = await after.file('word/comments.xml')!.async('string');

      const ours = Array.from(
        commentsAfter.matchAll(/<w:comment\b[^>]*w:author="inkwren"[^>]*>[\s\S]*?<\/w:comment>/g),
        (m) => m[0],
      );
      expect(ours).toHaveLength(issues.filter((i) => i.status === 'open').length);
      expect(ours[0]).toContain('[P0] 引文不可靠');
      expect(ours[0]).toContain('怎么改：补上来源');
      expect(ours[0]).toContain('改后：改后的句子');
      expect(commentsAfter).toContain('&lt;尖括号&gt;');
      expect(commentsAfter.startsWith(commentsBefore.replace(/<\/w:comments>\s*$/, ''))).toBe(true);
      // Every comment is anchored once and referenced once in the document.
      for (const m of ours) {
        const id = /w:id="(\d+)"/.exec(m)![1];
        for (const mark of ['commentRangeStart', 'commentRangeEnd', 'commentReference'])
          expect(documentAfter.split(`<w:${mark} w:id="${id}"/>`)).toHaveLength(2);
      }
      expect(outcome.value.anchored.quote).toBeGreaterThan(0);

      expect(textOf(documentAfter)).toBe(textOf(documentBefore));
      const was = await parts(before);
      const is = await parts(after);
      const differing = [...was]
        .filter(
          ([name, bytes]) =>
            !changedParts.has(name) && Buffer.compare(Buffer.from(is.get(name) ?? []), Buffer.from(bytes)) !== 0,
        )
        .map(([name]) => name);
      expect(differing).toEqual([]);
      expect([...is.keys()].filter((n) => !was.has(n))).toEqual(commentsBefore ? [] : ['word/comments.xml']);
    },
  );

  it('writes every part deflated, the untouched ones too, so the copy does not grow several times', async () => {
    const zip = new JSZip();
    zip.file(
      '[Content_Types].xml',
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    );
    zip.file(
      '_rels/.rels',
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    );
    zip.file(
      'word/document.xml',
      '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>研究证明了算法导致依赖。</w:t></w:r></w:p></w:body></w:document>',
    );
    // A part the comments never touch, as a Word package of styles and fonts would carry.
    const styles = '<w:style w:type="paragraph" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'.repeat(3000);
    zip.file('word/styles.xml', styles);
    const stored = await zip.generateAsync({ type: 'uint8array', compression: 'STORE' });

    const outcome = await addReviewComments(
      stored,
      [makeIssue('a', 'P0', '因果过度', '第 1 章', '方法规范', '证明了', 'r', '改为相关')],
      now,
    );
    if (!outcome.ok) throw new Error(outcome.message);
    const methods = entryMethods(outcome.value.bytes);
    expect([...methods.keys()].sort()).toEqual(
      [
        '[Content_Types].xml',
        '_rels/.rels',
        'word/_rels/document.xml.rels',
        'word/comments.xml',
        'word/document.xml',
        'word/styles.xml',
      ].sort(),
    );
    expect([...methods].filter(([, method]) => method !== 8)).toEqual([]);
    expect(outcome.value.bytes.length).toBeLessThan(stored.length / 10);
    const again = await JSZip.loadAsync(outcome.value.bytes);
    expect(await again.file('word/styles.xml')!.async('string')).toBe(styles);
  });

  it('anchors a quote held by one plain run on exactly that text', async () => {
    const zip = new JSZip();
    zip.file(
      '[Content_Types].xml',
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    );
    zip.file(
      '_rels/.rels',
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    );
    zip.file(
      'word/document.xml',
      '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:pPr><w:jc w:val="both"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>研究证明了算法导致依赖。</w:t></w:r></w:p></w:body></w:document>',
    );
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    const outcome = await addReviewComments(
      bytes,
      [makeIssue('a', 'P0', '因果过度', '第 1 章', '方法规范', '证明了', 'r', '改为相关')],
      now,
    );
    if (!outcome.ok) throw new Error(outcome.message);
    const packed = await JSZip.loadAsync(outcome.value.bytes);
    const xml = await packed.file('word/document.xml')!.async('string');
    expect(xml).toContain(
      '<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">研究</w:t></w:r><w:commentRangeStart w:id="0"/><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">证明了</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r>',
    );
    expect(xml).toContain('<w:pPr><w:jc w:val="both"/></w:pPr><w:r>');
    const rels = await packed.file('word/_rels/document.xml.rels')!.async('string');
    expect(rels).toContain('relationships/comments" Target="comments.xml"');
  });

  it('refuses bytes that are no Word package with a message, never a broken file', async () => {
    expect(await addReviewComments(new Uint8Array([1, 2, 3]), [], now)).toEqual({
      ok: false,
      message: '原文件无法读取，不能导出批注版',
    });
  });

  it('names the file after the paper', () => {
    expect(commentedFileName('毕业论文终稿.docx')).toBe('毕业论文终稿_批注版.docx');
  });
});
