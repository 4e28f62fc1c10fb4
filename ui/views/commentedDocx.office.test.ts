import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { afterAll, describe, expect, it } from 'vitest';
import { makeIssue } from '../records';
import { addReviewComments } from './commentedDocx';

const dir = mkdtempSync(join(tmpdir(), 'inkwren-office-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** LibreOffice headless with a profile of its own, so it never meets a running office. */
function convert(file: string, to: string, outDir: string): void {
  mkdirSync(outDir, { recursive: true });
  execFileSync(
    'soffice',
    [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', to, '--outdir', outDir, file],
    { stdio: 'ignore', timeout: 120_000 },
  );
}

const inkwrenComments = async (file: string) => {
  const comments = (await (await JSZip.loadAsync(readFileSync(file))).file('word/comments.xml')?.async('string')) ?? '';
  return Array.from(comments.matchAll(/<w:comment\b[^>]*w:author="inkwren"/g)).length;
};

describe('the commented file in LibreOffice', () => {
  it('opens, and its comments survive a round trip to .odt and back', { timeout: 300_000 }, async () => {
    const original = new Uint8Array(
      readFileSync(new URL('../../fixtures/docx-real/word-zh-headings-1-5.docx', import.meta.url)),
    );
    const xml = await (await JSZip.loadAsync(original)).file('word/document.xml')!.async('string');
    const texts = Array.from(xml.matchAll(/<w:t(?:\s[^>]*)?>([^<]{6,})<\/w:t>/g), (m) => m[1]);
    const issues = [
      makeIssue('a', 'P0', '第一条', '第 1 章', '方法规范', texts[0].slice(0, 4), 'r', '改一', '改后一'),
      makeIssue('b', 'P1', '第二条', '第 2 章', '语言润色', texts[texts.length - 1].slice(1, 5), 'r', '改二'),
      makeIssue('c', 'P2', '第三条', '全文', '语言润色', '文中没有的话', 'r', '改三'),
    ];
    const outcome = await addReviewComments(original, issues, new Date('2026-12-16T09:30:00Z'));
    if (!outcome.ok) throw new Error(outcome.message);
    const commented = join(dir, 'thesis.docx');
    writeFileSync(commented, outcome.value.bytes);

    convert(commented, 'pdf', join(dir, 'pdf'));
    expect(
      readFileSync(join(dir, 'pdf', 'thesis.pdf'))
        .subarray(0, 5)
        .toString(),
    ).toBe('%PDF-');

    convert(commented, 'odt', join(dir, 'odt'));
    convert(join(dir, 'odt', 'thesis.odt'), 'docx:MS Word 2007 XML', join(dir, 'back'));
    expect(await inkwrenComments(join(dir, 'back', 'thesis.docx'))).toBe(3);
  });
});
