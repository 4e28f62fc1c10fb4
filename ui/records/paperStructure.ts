// The structure facts shown about a reviewed version, read from what the review service decided. Before a
// review the analysis gives the same warnings from its own reading of the file.

import type { PaperVersion, ReviewStructure, VersionProvenance } from './records';

export const warningTexts = {
  noHeadings: '未识别到章节标题（可能未使用标题样式），将按段落切分',
  noReferences: '未找到「参考文献」段落，文献核验将跳过',
  noFigures: '未检测到图表（若为截图粘贴，规范检查可能不完整）',
} as const;

/** The structure the service reported with this version; undefined for versions it did not review or older records. */
export function versionStructure(version: PaperVersion): ReviewStructure | undefined {
  return version.provenance?.kind === 'service' ? version.provenance.structure : undefined;
}

/**
 * The warnings the service's reading gives, in the fixed order: headings, references. Figures are not among
 * them: the service reads captions, never the pictures and tables drawn in the file, so a thesis whose captions
 * it cannot see may still have figures; the analysis, which sees what is drawn, warns about those.
 */
export function structureWarnings(structure: ReviewStructure): string[] {
  const warnings: string[] = [];
  if (structure.chapters === 0 && structure.sections === 0) warnings.push(warningTexts.noHeadings);
  if (structure.referencesHeading === null) warnings.push(warningTexts.noReferences);
  return warnings;
}

/** The service's notices on a version, followed by what its reading of the structure found missing. */
export function reviewNotices(provenance: VersionProvenance | undefined): readonly string[] {
  if (provenance?.kind !== 'service') return [];
  return provenance.structure
    ? [...provenance.notices, ...structureWarnings(provenance.structure)]
    : provenance.notices;
}
