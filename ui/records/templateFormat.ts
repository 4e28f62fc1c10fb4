/**
 * What a school's Word template shows of its format, role by role: read on the intake side from the
 * template's styles and example paragraphs, turned into a format pack on the asset side.
 */
import type { FormatProps } from './docTypes';

/** The paragraph roles a format pack can hold (the review service's keys), and the fourth heading level. */
export const templateRoleKeys = [
  'body',
  'chapter',
  'section',
  'subsection',
  'heading4',
  'caption',
  'tableText',
  'toc',
  'abstractHeading',
  'abstract',
  'keywords',
  'referencesHeading',
  'reference',
] as const;
export type TemplateRoleKey = (typeof templateRoleKeys)[number];

/** The properties a role row holds; the others of `FormatProps` are not part of a regulation. */
export type TemplateProperty =
  'eastAsiaFont' | 'asciiFont' | 'sizePt' | 'bold' | 'align' | 'firstLine' | 'line' | 'before' | 'after';

export interface TemplateRoleReading {
  /** The names of the styles the role was read from, as the template writes them ("标题 1", "论文正文"). */
  styles: string[];
  /** How many of the template's own paragraphs show the role; 0 when only a style defines it. */
  examples: number;
  /** What the role's paragraphs show (the majority where they differ), else what its style defines. */
  props: FormatProps;
  /** Properties on which the template's own paragraphs of the role disagree, with the paragraphs differing. */
  uneven: Partial<Record<TemplateProperty, number>>;
}

export interface TemplatePage {
  widthMm: number;
  heightMm: number;
  margins: Record<'top' | 'bottom' | 'left' | 'right', number | null>;
  /** Sections of the template whose paper or margins differ from these (landscape ones not counted). */
  differing: number;
  /**
   * The header texts of the sections that hold the thesis proper (body text or chapter headings), each once;
   * empty when one of them has no header, since a pack naming a header would then fail the template.
   */
  headers: string[];
}

export interface TemplateReading {
  fileName: string;
  /** The template's own title (its properties or first heading), a hint for the regulation's name. */
  title: string;
  roles: Partial<Record<TemplateRoleKey, TemplateRoleReading>>;
  page: TemplatePage | null;
}
