// The fixed choices a paper's settings are drawn from, and the new-review templates.
import { savedFormatPacks } from './schoolFormatPacks';

export interface ReviewTemplate {
  readonly key: string;
  readonly name: string;
  readonly desc: string;
  readonly disc: string;
  readonly target: string;
  readonly type: string;
}

export const disciplineOptions: readonly string[] = Object.freeze([
  '新闻传播学',
  '社会学',
  '教育学',
  '中国语言文学',
  '经济学',
  '管理学',
  '历史学',
  '哲学',
]);
export const targetLevelOptions: readonly string[] = Object.freeze([
  '本科',
  '硕士',
  '博士',
  '普刊',
  '北大核心',
  'CSSCI',
  'SSCI',
]);
export const paperTypeOptions: readonly string[] = Object.freeze([
  '实证研究 · 问卷',
  '实证研究 · 实验',
  '质性研究',
  '文献综述',
  '案例研究',
  '理论建构',
]);
export const referenceFormatOptions: readonly string[] = Object.freeze([
  'GB/T 7714-2015',
  'GB/T 7714-2025',
  'APA 7',
  'MLA 9',
  'Chicago',
]);
export const knowledgeBaseOptions: readonly string[] = Object.freeze([
  '中文期刊库',
  '学位论文库',
  '互联网资源',
  '自建库',
]);
export const checkItemOptions: readonly string[] = Object.freeze([
  '水平评估',
  '结构润色',
  '参考文献审查',
  'AI 生成检测',
  '图表公式规范',
  '英文润色',
]);
/** A school's format regulation the review service checks the formatting against ("学校格式规范"). */
export interface FormatPackOption {
  readonly name: string;
  /** The format pack's id; absent for "不检查格式". */
  readonly id?: string;
}
export const noFormatCheck = '不检查格式';
export const formatPackOptions: readonly FormatPackOption[] = Object.freeze([
  Object.freeze({ name: noFormatCheck }),
  Object.freeze({ name: '宁夏大学学位论文格式', id: 'format-nxu' }),
  Object.freeze({ name: '复旦大学新闻学院本科毕业论文格式', id: 'format-fudan-xwxy' }),
  Object.freeze({ name: '贵州大学法学院研究生学位论文格式', id: 'format-gzu-law' }),
]);
/** The shipped regulations, then the packs the user made from a school's template. */
export function formatPackChoices(saved: readonly FormatPackOption[] = savedFormatPacks()): FormatPackOption[] {
  const shipped = new Set(formatPackOptions.map((o) => o.name));
  return [...formatPackOptions, ...saved.filter((o) => !shipped.has(o.name))];
}
/** The pack id of a "学校格式规范" choice; undefined for "不检查格式" and names not offered. */
export function formatPackByName(name: string, saved?: readonly FormatPackOption[]): string | undefined {
  return formatPackChoices(saved).find((o) => o.name === name)?.id;
}
export const reviewTemplates: readonly ReviewTemplate[] = Object.freeze([
  Object.freeze({
    key: 'thesis',
    name: '学位论文',
    desc: '硕士 / 博士 · 全量检测',
    disc: '新闻传播学',
    target: '硕士',
    type: '实证研究 · 问卷',
  }),
  Object.freeze({
    key: 'journal',
    name: '期刊投稿',
    desc: 'CSSCI / 北大核心',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '实证研究 · 问卷',
  }),
  Object.freeze({
    key: 'revision',
    name: '返修复审',
    desc: '只跑未通过项',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '实证研究 · 问卷',
  }),
]);
