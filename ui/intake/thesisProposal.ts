/**
 * Whether an analysed document reads as a degree thesis, and the new-review page's one offer to review it as
 * one when the user's default target is a journal. Pure: the page keeps the state and shows the offer.
 */
import type { DocAnalysis } from '../records/docTypes';
import { isThesisTarget } from '../records/reviewDefaults';

export interface ThesisSigns {
  /** Level-1 headings numbered as chapters ("第一章 绪论", "第 2 章"). */
  chapters: number;
  acknowledgements: boolean;
  /** The degree a line of the cover names, and that line. */
  degree: '本科' | '硕士' | '博士' | null;
  coverLine: string;
}

const chapterHeading = /^第\s*[一二三四五六七八九十百零〇两\d]+\s*章/;
const acknowledgementTitle = /^(致谢|谢辞|致谢辞)$/;
// A cover names its degree in a short line of its own; longer lines (declarations, the abstract) only mention one.
const coverLineLimit = 40;
const coverParagraphs = 30;
const degreeLines: readonly [RegExp, ThesisSigns['degree']][] = [
  [/博士[^，。；,.;]{0,8}(论文|学位)|doctoral\s+(dissertation|thesis)|ph\.?\s?d\.?\s+(dissertation|thesis)/i, '博士'],
  [/硕士[^，。；,.;]{0,8}(论文|学位)|master'?s?\s+(thesis|dissertation)/i, '硕士'],
  [/(学士|本科)[^，。；,.;]{0,8}(论文|设计)|毕业(论文|设计)|bachelor'?s?\s+thesis/i, '本科'],
];

const squeezed = (text: string) => text.replace(/\s+/g, '');

export function thesisSigns(doc: DocAnalysis): ThesisSigns {
  const chapters = doc.chapters.filter((c) => c.level === 1 && chapterHeading.test(c.title.trim())).length;
  const acknowledgements =
    doc.chapters.some((c) => acknowledgementTitle.test(squeezed(c.title))) ||
    doc.paragraphs.some((p) => p.text.length <= 12 && acknowledgementTitle.test(squeezed(p.text)));
  // The cover: the title and the short lines before the first heading.
  const cover = [
    doc.title,
    ...doc.paragraphs
      .slice(0, coverParagraphs)
      .filter((p) => p.chapter === '前置')
      .map((p) => p.text),
  ]
    .map((text) => text.trim())
    .filter((text) => text !== '' && text.length <= coverLineLimit);
  for (const line of cover) {
    for (const [pattern, degree] of degreeLines) {
      // Covers space their characters out ("硕 士 学 位 论 文"); English needs its spaces.
      if (pattern.test(line) || pattern.test(squeezed(line)))
        return { chapters, acknowledgements, degree, coverLine: line };
    }
  }
  return { chapters, acknowledgements, degree: null, coverLine: '' };
}

/**
 * A degree named on the cover is enough; so are chapters numbered as a thesis numbers them, which journal
 * articles do not use. 致谢 alone is not (journal articles thank their funders), but it backs one such chapter.
 */
export function readsAsThesis(signs: ThesisSigns): boolean {
  return signs.degree !== null || signs.chapters >= 2 || (signs.acknowledgements && signs.chapters >= 1);
}

export interface ThesisProposal {
  /** The target level accepting sets: the cover's degree, else the thesis template's. */
  target: string;
  /** What was seen, as the offer shows it ("封面写有「硕士学位论文」 · 5 个章节 · 有致谢"). */
  seen: string;
}

/** What the page remembers about the offer during one visit. */
export interface ProposalState {
  /** The user answered the offer (took it or declined it); it is not made again. */
  answered: boolean;
  /** The user chose a template or a target level on the page: that choice stands, and nothing is offered. */
  userChose: boolean;
}

export const freshProposalState: ProposalState = { answered: false, userChose: false };

/**
 * The offer to review the document as a thesis, or null. Made only while the target level is still the
 * journal level the defaults gave, and never over a choice the user made on the page.
 */
export function thesisProposal(
  doc: DocAnalysis | null,
  target: string,
  defaultTarget: string,
  state: ProposalState,
  thesisTarget = '硕士',
): ThesisProposal | null {
  if (!doc || state.answered || state.userChose) return null;
  if (isThesisTarget(defaultTarget) || target !== defaultTarget) return null;
  const signs = thesisSigns(doc);
  if (!readsAsThesis(signs)) return null;
  const seen = [
    signs.degree ? `封面写有「${signs.coverLine}」` : '',
    signs.chapters > 0 ? `${signs.chapters} 个“第…章”` : '',
    signs.acknowledgements ? '有致谢' : '',
  ].filter((part) => part !== '');
  return { target: signs.degree ?? thesisTarget, seen: seen.join(' · ') };
}
