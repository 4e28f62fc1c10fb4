/**
 * The choices of the new-review page and what follows from them: templates, chip toggling, the summary
 * rows and the configuration handed to the frame. Pure, so the page component only wires events.
 */
import {
  disciplineOptions,
  formatPackByName,
  formatPackChoices,
  noFormatCheck,
  paperTypeOptions,
  referenceFormatOptions,
  reviewTemplates,
  type FormatPackOption,
  type ReviewTemplate,
} from '../records';
import type { DocAnalysis, ReviewConfig, ReviewLanguage } from '../records/docTypes';
import { isThesisTarget, offeredFormatPack, type ReviewDefaults } from '../records/reviewDefaults';

export interface ReviewChoices {
  template: string;
  disc: string;
  target: string;
  type: string;
  language: ReviewLanguage;
  norm: string;
  /** The "学校格式规范" chosen, by its name; "不检查格式" leaves the formatting unchecked. */
  formatPack: string;
  kb: string[];
  skills: string[];
}

export const initialChoices: ReviewChoices = {
  template: 'journal',
  disc: disciplineOptions[0],
  target: 'CSSCI',
  type: paperTypeOptions[0],
  language: 'zh',
  norm: referenceFormatOptions[0],
  formatPack: noFormatCheck,
  // Nothing is compared with a knowledge base yet, so none is chosen for the user.
  kb: [],
  skills: ['水平评估', '结构润色', '参考文献审查'],
};

export const languageOptions: readonly { label: string; value: ReviewLanguage }[] = [
  { label: '中文', value: 'zh' },
  { label: '英文', value: 'en' },
];

/**
 * The page as it opens: the user's defaults in the fields they cover, and the template that fits the default
 * target level highlighted. A default pack no longer offered opens as "不检查格式".
 */
export function choicesFromDefaults(
  defaults: ReviewDefaults,
  packs: readonly FormatPackOption[] = formatPackChoices(),
): ReviewChoices {
  return {
    ...initialChoices,
    template: isThesisTarget(defaults.target) ? 'thesis' : 'journal',
    disc: defaults.disc,
    target: defaults.target,
    norm: defaults.norm,
    formatPack: offeredFormatPack(defaults, packs).option.name,
  };
}

/**
 * A template fills in only discipline, target level and paper type. The discipline is the user's own default
 * when one is given: every template names the same one, which is no reason to undo the user's.
 */
export function applyTemplate(choices: ReviewChoices, template: ReviewTemplate, disc = template.disc): ReviewChoices {
  return { ...choices, template: template.key, disc, target: template.target, type: template.type };
}

export function findTemplate(key: string): ReviewTemplate | undefined {
  return reviewTemplates.find((t) => t.key === key);
}

/** A chosen entry is removed; another is appended, so the list keeps the order of choosing. */
export function toggleEntry(list: readonly string[], entry: string): string[] {
  return list.includes(entry) ? list.filter((e) => e !== entry) : [...list, entry];
}

const grouping = new Intl.NumberFormat('zh-CN', { useGrouping: true, maximumFractionDigits: 0 });

export function groupDigits(n: number): string {
  return grouping.format(n);
}

export function languageLabel(language: ReviewLanguage): string {
  return language === 'en' ? '英文' : '中文';
}

/** Who will write the review: the local review service, or the simulation when the service is out of reach. */
export type Reviewer = 'service' | 'simulation';

// The local service reviews about 600,000 characters a second; polling adds a fraction of one.
const serviceCharsPerSecond = 300_000;

/** The service's estimate follows the document's size; a simulation is no review and gets no estimate. */
export function estimateText(reviewer: Reviewer, doc: DocAnalysis | null): string {
  if (reviewer === 'simulation') return '评审服务不可用，只能生成模拟结果';
  if (!doc) return '数秒（本机评审）';
  return `约 ${Math.max(1, Math.ceil(doc.words / serviceCharsPerSecond))} 秒（本机评审）`;
}

/** Why a document cannot be reviewed, or undefined when it can. */
export function startBlockedReason(doc: DocAnalysis): string | undefined {
  return doc.paragraphs.some((p) => p.text.trim() !== '') ? undefined : '文档中没有可评审的正文，请检查文件后重新上传';
}

export function summaryRows(
  choices: ReviewChoices,
  doc: DocAnalysis | null,
  reviewer: Reviewer = 'simulation',
): [string, string][] {
  return [
    ['论文', doc ? '1 篇' : '未选择'],
    ['字数 / 章节', doc ? `${groupDigits(doc.words)} 字 · ${doc.chapterCount} 章` : '—'],
    ['参考文献', doc ? `${doc.refCount} 条` : '—'],
    ['学科 / 目标', `${choices.disc} × ${choices.target}`],
    ['论文语言', languageLabel(choices.language)],
    ['论文类型', choices.type],
    ['知识库 / 检测项', `${choices.kb.length} 个 / ${choices.skills.length} 项`],
    ['预计耗时', estimateText(reviewer, doc)],
  ];
}

export function fileLine(doc: DocAnalysis): string {
  return (
    `${groupDigits(doc.words)} 字 · ${doc.chapterCount} 章 ${doc.sectionCount} 节 · ` +
    `${doc.refCount} 条文献 · ${doc.parsedMs} ms`
  );
}

export function analysedToast(doc: DocAnalysis): string {
  return `解析完成：${doc.chapterCount} 章 · ${groupDigits(doc.words)} 字`;
}

export const ANALYSIS_FALLBACK_MESSAGE = '解析失败，请换一个文件试试';

export function buildReviewConfig(choices: ReviewChoices, doc: DocAnalysis, note = ''): ReviewConfig {
  const kept = note.trim();
  const formatPack = formatPackByName(choices.formatPack);
  return {
    fileName: doc.title || doc.fileName,
    disc: choices.disc,
    target: choices.target,
    type: choices.type,
    doc,
    norm: choices.norm,
    kb: [...choices.kb],
    skills: [...choices.skills],
    mode: 'initial',
    language: choices.language,
    ...(kept ? { note: kept } : {}),
    ...(formatPack ? { formatPack } : {}),
  };
}

/** What a paper was reviewed for, carried into the review of its revised document. */
export interface RevisedPaper {
  readonly disc: string;
  readonly target: string;
  readonly type: string;
}

/**
 * The review of a revised document runs with the configuration of the paper it revises,
 * so its score compares with the earlier versions; the page's other choices apply.
 */
export function revisionConfig(
  paper: RevisedPaper,
  doc: DocAnalysis,
  choices: ReviewChoices = initialChoices,
  note = '',
): ReviewConfig {
  return buildReviewConfig({ ...choices, disc: paper.disc, target: paper.target, type: paper.type }, doc, note);
}
