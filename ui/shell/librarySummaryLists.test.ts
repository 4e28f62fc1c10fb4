// The lists drawn at start from the stored summaries must read exactly as they do from the full records.
import { describe, expect, it } from 'vitest';
import { paperFromSummary, sampleLibrary, summarizePaper, withTimeTexts, type Paper } from '../records';
import { chipLabels, paperCard } from '../views/libraryModel';
import { deriveWorkbench } from '../views/workbenchModel';
import { paletteEntries } from './palette';

const now = new Date(2026, 11, 16, 15, 30).getTime();

function partialOf(paper: Paper): Paper {
  const read = paperFromSummary(structuredClone(summarizePaper(paper)));
  if (!read.ok) throw new Error(read.reason);
  return read.paper;
}

const own = (paper: Paper, id: string, extra: Partial<Paper> = {}): Paper => ({
  ...paper,
  id,
  sample: undefined,
  updatedAtMs: now - 3_600_000,
  versions: paper.versions.map((v, i) => ({ ...v, id: `${id}v${i + 1}`, dateMs: now - 7_200_000 + i })),
  ...extra,
});

const [p1, p2, p3, p4] = sampleLibrary;
const libraries: [string, readonly Paper[]][] = [
  ['the samples', sampleLibrary],
  [
    'own papers: revised, fixed marks, simulated, not reviewed, unscored',
    [
      own(p1, 'a'),
      own(p2, 'b', {
        versions: p2.versions.map((v, i) => ({
          ...v,
          id: `bv${i + 1}`,
          issues: v.issues.map((issue, n) => (n % 2 ? { ...issue, status: 'fixed' as const } : issue)),
        })),
      }),
      own(p3, 'c', { versions: [{ ...p3.versions[0], id: 'cv1', provenance: { kind: 'simulation' } }] }),
      own(p4, 'd', { versions: [] }),
      own(p2, 'f', {
        versions: [p2.versions[0], ...p2.versions].map((v, i) => ({
          ...v,
          id: `fv${i + 1}`,
          v: i + 1,
          issues: i === 2 ? v.issues.slice(2) : v.issues,
        })),
      }),
      own(p1, 'e', {
        versions: [
          {
            ...p1.versions[0],
            id: 'ev1',
            score: 0,
            provenance: { kind: 'service', packs: [], notices: [], ruleCounts: [], unscored: true },
          },
        ],
      }),
    ],
  ],
];

describe('lists drawn from summaries', () => {
  it.each(libraries)(
    'draw the library cards, chips, workbench and palette of %s as the full records do',
    (_n, papers) => {
      const fullShown = withTimeTexts(papers, now);
      const partialShown = withTimeTexts(papers.map(partialOf), now);
      expect(partialShown.map(paperCard)).toEqual(fullShown.map(paperCard));
      expect(chipLabels(partialShown)).toEqual(chipLabels(fullShown));
      expect(deriveWorkbench(partialShown, null)).toEqual(deriveWorkbench(fullShown, null));
      expect(paletteEntries(partialShown)).toEqual(paletteEntries(fullShown));
    },
  );
});
