import { describe, expect, it } from 'vitest';
import { checkPaper } from './libraryFormat';
import { reviewNotices, structureWarnings, warningTexts } from './paperStructure';
import type { Paper, ReviewStructure, VersionProvenance } from './records';
import { sampleLibrary } from './sampleLibrary';

const full: ReviewStructure = {
  chapters: 5,
  sections: 12,
  references: 36,
  figureCaptions: 4,
  tableCaptions: 3,
  referencesHeading: '参考文献',
};
const { noHeadings, noReferences } = warningTexts;

describe('warnings from the service reading of the structure', () => {
  it.each([
    ['a whole thesis', full, []],
    ['sections without a chapter heading still are headings', { ...full, chapters: 0 }, []],
    ['no heading at all', { ...full, chapters: 0, sections: 0 }, [noHeadings]],
    ['a reference list the service did not find', { ...full, referencesHeading: null, references: 0 }, [noReferences]],
    ['a heading without numbered entries is still a list', { ...full, references: 0 }, []],
    // Captions it cannot see (numbered by a style, or none) do not mean the file draws no figure.
    ['no caption at all', { ...full, figureCaptions: 0, tableCaptions: 0 }, []],
    [
      'nothing found, in the fixed order',
      { ...full, chapters: 0, sections: 0, referencesHeading: null, figureCaptions: 0, tableCaptions: 0 },
      [noHeadings, noReferences],
    ],
  ])('%s', (_, structure, warnings) => {
    expect(structureWarnings(structure)).toEqual(warnings);
  });

  it.each<[string, VersionProvenance | undefined, string[]]>([
    [
      'a service review with its structure',
      {
        kind: 'service',
        packs: [],
        notices: ['未检查格式'],
        ruleCounts: [],
        structure: { ...full, referencesHeading: null },
      },
      ['未检查格式', noReferences],
    ],
    [
      'a service review stored before the structure was kept',
      { kind: 'service', packs: [], notices: ['未检查格式'], ruleCounts: [] },
      ['未检查格式'],
    ],
    ['a simulation, which read nothing', { kind: 'simulation' }, []],
    ['no provenance', undefined, []],
  ])('notices of %s', (_, provenance, notices) => {
    expect(reviewNotices(provenance)).toEqual(notices);
  });
});

describe('stored structure', () => {
  const base = sampleLibrary[0];
  const withProvenance = (provenance: unknown): unknown =>
    JSON.parse(
      JSON.stringify({
        ...base,
        id: 'p1700000000000',
        sample: undefined,
        versions: base.versions.map((v) => ({ ...v, id: `p1700000000000v${v.v}`, provenance })),
      }),
    );
  const service = { kind: 'service', packs: [], notices: [], ruleCounts: [] };

  it.each([
    ['a version with the structure', { ...service, structure: full }, true],
    ['a version written before the structure was kept', service, true],
    ['a structure without its heading', { ...service, structure: { ...full, referencesHeading: undefined } }, false],
    ['a structure with a count as text', { ...service, structure: { ...full, chapters: '5' } }, false],
  ])('%s is read back: %s', (_, provenance, readable) => {
    const paper = checkPaper(withProvenance(provenance)) as Paper | undefined;
    expect(paper !== undefined).toBe(readable);
    if (paper) expect(paper.chapters).toBe(base.chapters);
  });
});
