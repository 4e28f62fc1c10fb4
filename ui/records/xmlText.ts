// Character data of a package part's XML as the document's own editors read and write it: the five
// predefined entities and character references. Shared by every writer that edits a part in place.

/** Escapes text for an element's content. */
export function escapeXmlText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** Resolves the predefined entities and character references of an element's content. */
export function decodeXmlText(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#\d+|amp|lt|gt|quot|apos);/g, (_, code: string) => {
    if (code[0] === '#')
      return String.fromCodePoint(code[1] === 'x' ? parseInt(code.slice(2), 16) : parseInt(code.slice(1), 10));
    return { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[code] ?? '';
  });
}

/** A range of a part's text to replace; `at === to` inserts. */
export interface TextEdit {
  at: number;
  to: number;
  text: string;
}

/** Replaces ranges of the text in one pass; the edits must not overlap. */
export function applyEdits(xml: string, edits: readonly TextEdit[]): string {
  // At one position an insertion goes before a replacement that starts there.
  const sorted = [...edits].sort((a, b) => a.at - b.at || a.to - b.to);
  const out: string[] = [];
  let at = 0;
  for (const e of sorted) {
    out.push(xml.slice(at, e.at), e.text);
    at = e.to;
  }
  out.push(xml.slice(at));
  return out.join('');
}
