// The user's own .docx with every open issue attached as a Word comment. The package is
// edited as text, not re-serialised: only the main document, the comments part, the
// content types and the main document's relationships change; every other part keeps
// its bytes. Runs are split only where that is plainly safe (a run holding one text and
// nothing else); otherwise the comment covers the whole paragraph.
import JSZip from 'jszip';
import type { Issue, Result } from '../records';
import { applyEdits, decodeXmlText, escapeXmlText, type TextEdit } from '../records/xmlText';
import { groupedTitle } from './reportModel';

export const commentAuthor = 'inkwren';

/** The commented package, and how many comments sit on their quote and how many on a whole paragraph. */
export interface CommentedDocx {
  bytes: Uint8Array;
  anchored: { quote: number; paragraph: number };
}

const unreadable = '原文件无法读取，不能导出批注版';

const escapeAttr = (text: string) => escapeXmlText(text).replace(/"/g, '&quot;');

interface Tag {
  start: number;
  end: number;
  name: string;
  closing: boolean;
  selfClosing: boolean;
}

// Word writes ">" in attribute values as "&gt;", so a tag ends at its first ">".
const tagPattern = /<(\/?)([A-Za-z_][\w.:-]*)([^>]*?)(\/?)>|<!--[\s\S]*?-->/g;

function* tags(xml: string, from = 0, to = xml.length): Generator<Tag> {
  tagPattern.lastIndex = from;
  for (let m = tagPattern.exec(xml); m && m.index < to; m = tagPattern.exec(xml)) {
    if (!m[2]) continue;
    yield { start: m.index, end: m.index + m[0].length, name: m[2], closing: m[1] === '/', selfClosing: m[4] === '/' };
  }
}

/** A paragraph of the body or a table cell, with the runs that are its own children. */
interface Para {
  start: number;
  /** Just after the opening tag, or after its properties. */
  contentStart: number;
  /** Where "</w:p>" begins. */
  closeStart: number;
  text: string;
  /** Text pieces in order: where each text element's content sits and what it says. */
  pieces: { from: number; to: number; text: string; runStart: number; runEnd: number; direct: boolean }[];
}

/** Paragraphs not nested in another one (text boxes keep theirs), in document order. */
function paragraphs(xml: string, p: string): Para[] {
  const found: Para[] = [];
  const stack: string[] = [];
  let current: Para | undefined;
  let paraDepth = -1;
  let nestedDepth = -1;
  let run: { start: number; depth: number; direct: boolean } | undefined;
  let runPieces: Para['pieces'] = [];
  let textFrom: number | undefined;
  for (const tag of tags(xml)) {
    if (tag.selfClosing) continue;
    if (tag.closing) {
      const name = stack.pop();
      if (!current) continue;
      if (stack.length === paraDepth) {
        current.closeStart = tag.start;
        found.push(current);
        current = undefined;
      } else if (stack.length === nestedDepth) {
        nestedDepth = -1;
      } else if (nestedDepth < 0 && run && name === `${p}:r` && stack.length === run.depth) {
        for (const piece of runPieces) piece.runEnd = tag.end;
        runPieces = [];
        run = undefined;
      } else if (nestedDepth < 0 && run && name === `${p}:t` && textFrom !== undefined) {
        const text = decodeXmlText(xml.slice(textFrom, tag.start));
        const piece = { from: textFrom, to: tag.start, text, runStart: run.start, runEnd: -1, direct: run.direct };
        current.pieces.push(piece);
        runPieces.push(piece);
        current.text += text;
        textFrom = undefined;
      }
      continue;
    }
    stack.push(tag.name);
    if (tag.name === `${p}:p`) {
      if (!current) {
        current = { start: tag.start, contentStart: tag.end, closeStart: -1, text: '', pieces: [] };
        paraDepth = stack.length - 1;
        run = undefined;
        runPieces = [];
      } else if (nestedDepth < 0) {
        nestedDepth = stack.length - 1;
      }
    } else if (current && nestedDepth < 0) {
      if (tag.name === `${p}:r` && !run)
        run = { start: tag.start, depth: stack.length - 1, direct: stack.length === paraDepth + 2 };
      else if (tag.name === `${p}:t` && run) textFrom = tag.end;
    }
  }
  // Comment marks go after the paragraph's properties, which must stay its first child.
  for (const para of found) {
    const rest = xml.slice(para.contentStart, para.closeStart);
    const pPr = new RegExp(`^\\s*<${p}:pPr(?:\\s[^>]*)?(?:/>|>[\\s\\S]*?</${p}:pPr>)`).exec(rest);
    if (pPr) para.contentStart += pPr[0].length;
  }
  return found;
}

function commentBody(p: string, issue: Issue): string {
  const lines = [`[${issue.sev}] ${groupedTitle(issue)}`, `怎么改：${issue.advice}`];
  if (issue.rewrite) lines.push(`改后：${issue.rewrite}`);
  return lines
    .map((line) => `<${p}:p><${p}:r><${p}:t xml:space="preserve">${escapeXmlText(line)}</${p}:t></${p}:r></${p}:p>`)
    .join('');
}

const simpleRun = (p: string) =>
  new RegExp(
    `^<${p}:r(?:\\s[^>]*)?>(\\s*<${p}:rPr(?:\\s[^>]*)?>[\\s\\S]*?</${p}:rPr>|\\s*<${p}:rPr\\s*/>)?\\s*<${p}:t(?:\\s[^>]*)?>[^<]*</${p}:t>\\s*</${p}:r>$`,
  );

interface Anchor {
  para: number;
  /** Offsets in the paragraph's text, or none for the whole paragraph. */
  range?: [number, number];
}

function findAnchor(paras: Para[], issue: Issue, bodyParas: number[]): Anchor {
  const quote = issue.quote.trim();
  if (quote) {
    for (let i = 0; i < paras.length; i++) {
      const at = paras[i].text.indexOf(quote);
      if (at >= 0) return { para: i, range: [at, at + quote.length] };
    }
  }
  // No quote in the text: the paragraph the review named, else the first one with text.
  const named = issue.paragraph !== undefined ? bodyParas[issue.paragraph] : undefined;
  return { para: named ?? bodyParas[0] ?? 0 };
}

/**
 * Marks a range inside one paragraph: splits the run that holds it when that run is a
 * plain text run, otherwise returns undefined and the caller covers the whole paragraph.
 */
function rangeEdits(
  xml: string,
  para: Para,
  range: [number, number],
  p: string,
  id: number,
  ref: string,
): TextEdit[] | undefined {
  let offset = 0;
  for (const piece of para.pieces) {
    const from = offset;
    offset += piece.text.length;
    if (range[0] < from || range[1] > offset) continue;
    if (!piece.direct || piece.runEnd < 0) return undefined;
    const runXml = xml.slice(piece.runStart, piece.runEnd);
    if (!simpleRun(p).test(runXml)) return undefined;
    const open = /^<[^>]*>/.exec(runXml)![0];
    const rPr = new RegExp(`<${p}:rPr(?:\\s[^>]*)?(?:/>|>[\\s\\S]*?</${p}:rPr>)`).exec(runXml)?.[0] ?? '';
    const make = (text: string) =>
      text ? `${open}${rPr}<${p}:t xml:space="preserve">${escapeXmlText(text)}</${p}:t></${p}:r>` : '';
    const a = range[0] - from;
    const b = range[1] - from;
    const text = piece.text;
    return [
      {
        at: piece.runStart,
        to: piece.runEnd,
        text:
          make(text.slice(0, a)) +
          `<${p}:commentRangeStart ${p}:id="${id}"/>` +
          make(text.slice(a, b)) +
          `<${p}:commentRangeEnd ${p}:id="${id}"/>` +
          ref +
          make(text.slice(b)),
      },
    ];
  }
  return undefined;
}

function maxCommentId(...parts: string[]): number {
  let max = -1;
  for (const part of parts)
    for (const m of part.matchAll(
      /:(?:comment|commentRangeStart|commentRangeEnd|commentReference)\b[^>]*?\s\w+:id="(-?\d+)"/g,
    ))
      max = Math.max(max, Number(m[1]));
  return max;
}

function targetOf(rels: string, typeSuffix: string): string | undefined {
  for (const m of rels.matchAll(/<Relationship\b[^>]*>/g)) {
    const type = /\bType="([^"]*)"/.exec(m[0])?.[1] ?? '';
    if (type.endsWith(typeSuffix)) return /\bTarget="([^"]*)"/.exec(m[0])?.[1];
  }
  return undefined;
}

function resolvePart(base: string, target: string): string {
  if (target.startsWith('/')) return target.slice(1);
  const parts = base.split('/').slice(0, -1);
  for (const seg of target.split('/')) {
    if (seg === '..') parts.pop();
    else if (seg !== '.') parts.push(seg);
  }
  return parts.join('/');
}

/**
 * Adds each open issue as a comment by "inkwren" (title, advice, rewrite) anchored on
 * its quote, or on its paragraph when the quote cannot be marked safely.
 */
export async function addReviewComments(
  bytes: Uint8Array,
  issues: readonly Issue[],
  now: Date,
): Promise<Result<CommentedDocx>> {
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch (error) {
    void error;
    return { ok: false, message: unreadable };
  }
  const rootRels = await zip.file('_rels/.rels')?.async('string');
  const mainTarget = rootRels && targetOf(rootRels, '/officeDocument');
  const mainPath = mainTarget ? resolvePart('', mainTarget) : 'word/document.xml';
  const main = zip.file(mainPath);
  const types = zip.file('[Content_Types].xml');
  if (!main || !types) return { ok: false, message: unreadable };
  const dir = mainPath.split('/').slice(0, -1).join('/');
  const relsPath = `${dir ? `${dir}/` : ''}_rels/${mainPath.split('/').pop()}.rels`;

  let documentXml = await main.async('string');
  let typesXml = await types.async('string');
  let relsXml =
    (await zip.file(relsPath)?.async('string')) ??
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>';

  const root = /<([\w.-]+):document\b[^>]*>/.exec(documentXml);
  if (!root) return { ok: false, message: unreadable };
  const p = root[1];
  const wordNs = new RegExp(`xmlns:${p}="([^"]*)"`).exec(root[0])?.[1] ?? '';
  const strict = wordNs.startsWith('http://purl.oclc.org/');

  const existingTarget = targetOf(relsXml, '/comments');
  const commentsPath = existingTarget ? resolvePart(mainPath, existingTarget) : `${dir ? `${dir}/` : ''}comments.xml`;
  const existingComments = await zip.file(commentsPath)?.async('string');

  const open = issues.filter((issue) => issue.status === 'open');
  const paras = paragraphs(documentXml, p);
  const bodyParas = paras.map((para, i) => (para.text.trim() ? i : -1)).filter((i) => i >= 0);
  let nextId = maxCommentId(documentXml, existingComments ?? '') + 1;
  const date = now.toISOString().replace(/\.\d{3}Z$/, 'Z');

  // Anchor per paragraph; quotes are placed first, from the end of the paragraph back,
  // and any that cannot be placed in a run fall back to the whole paragraph.
  const byPara = new Map<number, { issue: Issue; id: number; range?: [number, number] }[]>();
  const comments: string[] = [];
  for (const issue of open) {
    const id = nextId++;
    const anchor = findAnchor(paras, issue, bodyParas);
    if (!byPara.has(anchor.para)) byPara.set(anchor.para, []);
    byPara.get(anchor.para)!.push({ issue, id, range: anchor.range });
    comments.push(
      `<${p}:comment ${p}:id="${id}" ${p}:author="${commentAuthor}" ${p}:initials="ink" ${p}:date="${date}">${commentBody(p, issue)}</${p}:comment>`,
    );
  }
  const anchored = { quote: 0, paragraph: 0 };
  const edits: TextEdit[] = [];
  const usedRuns = new Set<number>();
  for (const [index, list] of byPara) {
    const para = paras[index];
    if (!para) continue;
    const whole: number[] = [];
    for (const entry of list) {
      const ref = `<${p}:r><${p}:commentReference ${p}:id="${entry.id}"/></${p}:r>`;
      const split = entry.range && rangeEdits(documentXml, para, entry.range, p, entry.id, ref);
      if (split && !usedRuns.has(split[0].at)) {
        usedRuns.add(split[0].at);
        edits.push(...split);
        anchored.quote++;
      } else {
        whole.push(entry.id);
        anchored.paragraph++;
      }
    }
    if (whole.length > 0) {
      edits.push({
        at: para.contentStart,
        to: para.contentStart,
        text: whole.map((id) => `<${p}:commentRangeStart ${p}:id="${id}"/>`).join(''),
      });
      edits.push({
        at: para.closeStart,
        to: para.closeStart,
        text: whole
          .map(
            (id) => `<${p}:commentRangeEnd ${p}:id="${id}"/><${p}:r><${p}:commentReference ${p}:id="${id}"/></${p}:r>`,
          )
          .join(''),
      });
    }
  }
  documentXml = applyEdits(documentXml, edits);

  const commentsXml = existingComments
    ? existingComments.replace(new RegExp(`</${p}:comments>\\s*$`), `${comments.join('')}</${p}:comments>`)
    : `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<${p}:comments xmlns:${p}="${escapeAttr(wordNs)}">${comments.join('')}</${p}:comments>`;

  if (!existingTarget) {
    const ids = new Set(Array.from(relsXml.matchAll(/\bId="([^"]*)"/g), (m) => m[1]));
    let n = ids.size + 1;
    while (ids.has(`rId${n}`)) n++;
    const type = strict
      ? 'http://purl.oclc.org/ooxml/officeDocument/relationships/comments'
      : 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments';
    const rel = `<Relationship Id="rId${n}" Type="${type}" Target="${commentsPath.slice(dir ? dir.length + 1 : 0)}"/>`;
    relsXml = relsXml.replace(/<\/Relationships>\s*$/, `${rel}</Relationships>`);
  }
  if (!new RegExp(`PartName="/${commentsPath.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}"`, 'i').test(typesXml)) {
    const override = `<Override PartName="/${commentsPath}" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>`;
    typesXml = typesXml.replace(/<\/Types>\s*$/, `${override}</Types>`);
  }

  zip.file(mainPath, documentXml);
  zip.file(commentsPath, commentsXml);
  zip.file(relsPath, relsXml);
  zip.file('[Content_Types].xml', typesXml);
  // Every part is written deflated, the untouched ones too (their content unchanged): JSZip
  // would otherwise store each part it did not compress itself as is, and the copy grows
  // several times over. A part already deflated keeps its compressed bytes.
  const packed = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  return { ok: true, value: { bytes: packed, anchored } };
}

/** "论文标题_批注版.docx" from the paper's title (an uploaded paper's title is its file name). */
export function commentedFileName(title: string): string {
  const stem =
    title
      .replace(/\.docx$/i, '')
      .replace(/[\\/:*?"<>|\p{Cc}]/gu, '_')
      .trim() || 'inkwren';
  return `${stem}_批注版.docx`;
}
