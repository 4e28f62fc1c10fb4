import type { ParagraphInfo } from './analyzeText';

/**
 * The chapter word count walked afresh for every heading, exactly as the rule reads. Quadratic, so only
 * tests use it: as the reference the linear count must equal.
 */
export function chapterWordsByWalking(paragraphs: ParagraphInfo[]): number[] {
  return paragraphs
    .filter((p) => p.text !== '' && p.level >= 1 && p.level <= 3)
    .map((h) => {
      const head = h.text.slice(0, 60).slice(0, 20);
      const from = paragraphs.findIndex((p) => p.text.startsWith(head));
      let words = 0;
      for (let k = from + 1; k < paragraphs.length; k += 1) {
        if (paragraphs[k].level >= 1 && paragraphs[k].level <= h.level) break;
        words += paragraphs[k].words;
      }
      return words;
    });
}
