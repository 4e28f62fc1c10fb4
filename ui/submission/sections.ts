// Where the acknowledgements and the list of the author's publications stand in the document: the two
// places a thesis names its author, supervisor and school by design, and where the blind-review copy may
// replace the names. The check and the copy both use this, so they agree on what a section holds.
import { headingLevel } from '../intake/analyzeText';

export type SectionKind = 'ack' | 'pubs';

export const sectionNames: Record<SectionKind, string> = { ack: '致谢', pubs: '发表成果' };

export interface SectionParagraph {
  text: string;
  style: string | null;
  outline: string | null;
  hasProps: boolean;
}

const squeeze = (text: string) => text.replace(/[\s\u3000]+/g, '');

const ackHeading = /^(?:[\d.、一二三四五六七八九十]*)(?:致谢|致謝|谢辞|後記|后记|acknowledge?ments?)[:：]?$/i;
// "攻读硕士学位期间发表的学术论文", "在学期间取得的科研成果", "作者简历及攻读学位期间发表的论文", "Publications".
const pubsHeading =
  /^(?:[\d.、一二三四五六七八九十]*)(?:.{0,24}(?:发表|录用|完成|取得)的?.{0,8}(?:论文|成果|著作)(?:目录|清单|情况)?|.{0,12}(?:科研|学术|研究)成果.{0,8}|publications?(?: list)?|list of publications)[:：]?$/i;
// Another part of the back matter, or a chapter, ends either section.
const otherBackMatter =
  /^(?:[\d.、一二三四五六七八九十]*)(?:参考文献|references|bibliography|附录|appendix|个人简历|作者简[历介]|简历|声明|.{0,10}原创性声明|.{0,10}授权使用声明|索引|index)/i;

export function sectionHeading(text: string): SectionKind | null {
  const t = squeeze(text);
  if (!t || t.length > 40) return null;
  if (ackHeading.test(t)) return 'ack';
  if (pubsHeading.test(t)) return 'pubs';
  return null;
}

/** The section each paragraph belongs to, or null; a heading belongs to the section it opens. */
export function sectionsOf(paragraphs: readonly SectionParagraph[]): (SectionKind | null)[] {
  let current: SectionKind | null = null;
  return paragraphs.map((p) => {
    const text = p.text.trim();
    const opened = sectionHeading(text);
    if (opened) {
      current = opened;
      return current;
    }
    if (current && text) {
      const level = headingLevel({ rawText: p.text, hasProps: p.hasProps, style: p.style, outline: p.outline }, text);
      if (level === 1 || (otherBackMatter.test(squeeze(text).slice(0, 20)) && squeeze(text).length <= 20))
        current = null;
    }
    return current;
  });
}
