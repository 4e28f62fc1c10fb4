import { describe, expect, it } from 'vitest';
import { isPartial, paperFromSummary, summarizePaper, withFullRecords } from './librarySummary';
import { renamePaper, withTimeTexts } from './library';
import { librarySchema } from './libraryFormat';
import { sampleLibrary } from './sampleLibrary';
import type { Paper } from './records';

const full: Paper = {
  ...sampleLibrary[0],
  id: 'p1',
  sample: undefined,
  versions: sampleLibrary[0].versions.map((version, i) => ({
    ...version,
    id: `p1v${i + 1}`,
    userNote: '导师意见',
    paragraphs: [{ i: 0, chapter: '第一章', text: '段落原文甲乙'.repeat(500) }],
    docx: new Uint8Array(4096),
  })),
};

function partialOf(paper: Paper): Paper {
  const read = paperFromSummary(structuredClone(summarizePaper(paper)));
  if (!read.ok) throw new Error(read.reason);
  return read.paper;
}

describe('summarizePaper', () => {
  it('leaves the documents, paragraphs, notes and issue texts in the full record', () => {
    const text = JSON.stringify(summarizePaper(full));
    expect(text).not.toContain('段落原文甲乙');
    expect(text).not.toContain('导师意见');
    expect(text).not.toContain('docx');
    for (const issue of full.versions.flatMap((v) => v.issues)) expect(text).not.toContain(issue.quote);
  });

  it('keeps the ids, severities and statuses of the two latest versions and the peeked titles', () => {
    const partial = partialOf(full);
    expect(partial.versions.map((v) => v.issues.map((i) => [i.id, i.sev, i.status]))).toEqual(
      full.versions.map((v) => v.issues.map((i) => [i.id, i.sev, i.status])),
    );
    // Before the previous version only the scores are kept: no list reads those issues.
    const three: Paper = { ...full, versions: [full.versions[0], ...full.versions] };
    expect(partialOf(three).versions.map((v) => v.issues.length)).toEqual([
      0,
      ...full.versions.map((v) => v.issues.length),
    ]);
    // A card names the first three open issues of the latest version; no other title is kept.
    const titlesOf = (paper: Paper) =>
      paper.versions
        .at(-1)!
        .issues.filter((i) => i.status === 'open')
        .map((i) => i.title);
    expect(titlesOf(partial)).toEqual(titlesOf(full).map((title, n) => (n < 3 ? title : '')));
  });

  it.each([
    ['a new finding', { carried: 'new' as const }],
    ['a reminder', { reminder: true as const }],
    ['a finding beyond the listed ones', { unlisted: true as const }],
  ])('keeps the mark of %s', (_name, mark) => {
    const latest = full.versions.at(-1)!;
    const marked: Paper = {
      ...full,
      versions: [...full.versions.slice(0, -1), { ...latest, issues: [{ ...latest.issues[0], ...mark }] }],
    };
    expect(partialOf(marked).versions.at(-1)!.issues[0]).toMatchObject(mark);
  });

  it('keeps an unscored version unscored and its unassessed dimensions', () => {
    const latest = full.versions.at(-1)!;
    const unscored: Paper = {
      ...full,
      versions: [
        {
          ...latest,
          score: 0,
          dims: latest.dims.map((d) => ({ ...d, value: 0, assessed: false as const, note: '没有可读的内容' })),
          provenance: { kind: 'service', packs: [], notices: [], ruleCounts: [], unscored: true },
        },
      ],
    };
    const partial = partialOf(unscored);
    expect(partial.versions[0].provenance).toEqual(unscored.versions[0].provenance);
    expect(partial.versions[0].dims.every((d) => d.assessed === false)).toBe(true);
  });
});

describe('paperFromSummary', () => {
  it.each([
    ['no object', 'x'],
    ['no schema', { id: 'p1' }],
    ['versions missing', { id: 'p1', schema: librarySchema, title: 't' }],
    [
      'issue columns of different lengths',
      {
        ...summarizePaper(full),
        versions: [
          { ...summarizePaper(full).versions[0], issues: { ids: 'a\u001fb', sevs: '0', statuses: 'o', flags: '-' } },
        ],
      },
    ],
  ])('refuses a damaged summary: %s', (_name, raw) => {
    expect(paperFromSummary(raw)).toEqual({ ok: false, reason: 'damaged' });
  });

  it('leaves a summary of a newer schema unread', () => {
    expect(paperFromSummary({ ...summarizePaper(full), schema: librarySchema + 1 })).toEqual({
      ok: false,
      reason: 'newer',
    });
  });

  it('marks the paper partial, and the mark follows a renamed copy and the shown list but never the stored copy', () => {
    const partial = partialOf(full);
    expect(isPartial(partial)).toBe(true);
    expect(isPartial(full)).toBe(false);
    const [renamed] = renamePaper([partial], 'p1', '新标题');
    expect(isPartial(renamed)).toBe(true);
    expect(isPartial(withTimeTexts([partial], Date.now())[0])).toBe(true);
    expect(isPartial(structuredClone(partial))).toBe(false);
  });
});

describe('withFullRecords', () => {
  const other: Paper = { ...full, id: 'p2', title: '另一篇', versions: [] };

  it('puts the full records in place of partial papers and keeps the order and the others', () => {
    const partial = partialOf(full);
    const out = withFullRecords([other, partial], [full], true);
    expect(out[0]).toBe(other);
    expect(out[1]).toBe(full);
  });

  it('keeps a title given while the paper was partial', () => {
    const [renamed] = renamePaper([partialOf(full)], 'p1', '新标题');
    const [out] = withFullRecords([renamed], [full], true);
    expect(out.title).toBe('新标题');
    expect(out.versions).toBe(full.versions);
    expect(isPartial(out)).toBe(false);
  });

  it('drops a paper whose record could not be read only once every record has been read', () => {
    const partial = partialOf(full);
    expect(withFullRecords([partial], [], false)).toEqual([partial]);
    expect(withFullRecords([partial], [], true)).toEqual([]);
  });

  it('returns the same list when nothing is partial, so no write follows', () => {
    const papers = [full, other];
    expect(withFullRecords(papers, [full], true)).toBe(papers);
  });
});
