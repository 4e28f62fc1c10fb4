import { describe, expect, it } from 'vitest';
import { reviewTemplates } from '../records';
import type { DocAnalysis } from '../records/docTypes';
import { factoryDefaults, type ReviewDefaults } from '../records/reviewDefaults';
import {
  applyTemplate,
  buildReviewConfig,
  choicesFromDefaults,
  estimateText,
  fileLine,
  initialChoices,
  startBlockedReason,
  summaryRows,
  toggleEntry,
} from './newReviewModel';

const doc: DocAnalysis = {
  fileName: 'Thesis.DOCX',
  sizeMB: 1.2,
  sizeKB: 1229,
  chapterCount: 6,
  sectionCount: 14,
  title: '算法推荐与新闻消费',
  paragraphCount: 300,
  words: 32480,
  cjk: 31000,
  chapters: [],
  paragraphs: [],
  refCount: 48,
  tableCount: 3,
  figureCount: 5,
  warnings: [],
  parsedMs: 87,
};

describe('templates and chips', () => {
  it('a template sets discipline, target and type only, leaving the other choices as they are', () => {
    const changed = { ...initialChoices, language: 'en' as const, kb: [], norm: 'APA 7' };
    const thesis = reviewTemplates.find((t) => t.key === 'thesis')!;
    expect(applyTemplate(changed, thesis)).toEqual({ ...changed, template: 'thesis', target: '硕士' });
  });

  it('appends a newly chosen entry at the end and removes a chosen one, keeping the order of choosing', () => {
    let list = toggleEntry(['中文期刊库', '学位论文库'], '中文期刊库');
    list = toggleEntry(list, '自建库');
    list = toggleEntry(list, '中文期刊库');
    expect(list).toEqual(['学位论文库', '自建库', '中文期刊库']);
  });
});

describe('the page opened from the user’s defaults', () => {
  const mine: ReviewDefaults = {
    target: '博士',
    disc: '历史学',
    formatPack: 'format-gzu-law',
    norm: 'GB/T 7714-2025',
    autoReport: true,
  };
  it.each<[string, ReviewDefaults, Partial<typeof initialChoices>]>([
    ['the factory defaults open as the page always did', factoryDefaults, initialChoices],
    [
      'a thesis level highlights the thesis template, every default in its field',
      mine,
      {
        template: 'thesis',
        target: '博士',
        disc: '历史学',
        norm: 'GB/T 7714-2025',
        formatPack: '贵州大学法学院研究生学位论文格式',
      },
    ],
    [
      'a journal level highlights the journal template',
      { ...mine, target: '北大核心' },
      { template: 'journal', target: '北大核心' },
    ],
    [
      'a default pack no longer offered opens without a format check',
      { ...mine, formatPack: 'format-removed' },
      { formatPack: '不检查格式', disc: '历史学' },
    ],
  ])('%s', (_, defaults, expected) => {
    expect(choicesFromDefaults(defaults)).toMatchObject(expected);
  });

  it('hands the defaults on in the configuration, the pack by its id', () => {
    const cfg = buildReviewConfig(choicesFromDefaults(mine), doc);
    expect(cfg).toMatchObject({ disc: '历史学', target: '博士', norm: 'GB/T 7714-2025', formatPack: 'format-gzu-law' });
    expect('formatPack' in buildReviewConfig(choicesFromDefaults(factoryDefaults), doc)).toBe(false);
  });

  it('keeps the default discipline when a template is applied', () => {
    const journal = reviewTemplates.find((t) => t.key === 'journal')!;
    const opened = choicesFromDefaults({ ...mine, target: '硕士' });
    expect(applyTemplate(opened, journal, mine.disc)).toMatchObject({
      template: 'journal',
      target: 'CSSCI',
      disc: '历史学',
    });
  });
});

describe('summary and configuration', () => {
  it('reads the placeholders before any analysis and the counts after one, words grouped', () => {
    expect(summaryRows(initialChoices, null).map(([, v]) => v)).toEqual([
      '未选择',
      '—',
      '—',
      '新闻传播学 × CSSCI',
      '中文',
      '实证研究 · 问卷',
      '0 个 / 3 项',
      '评审服务不可用，只能生成模拟结果',
    ]);
    expect(summaryRows({ ...initialChoices, kb: [], skills: [] }, doc).slice(0, 3)).toEqual([
      ['论文', '1 篇'],
      ['字数 / 章节', '32,480 字 · 6 章'],
      ['参考文献', '48 条'],
    ]);
    expect(fileLine(doc)).toBe('32,480 字 · 6 章 14 节 · 48 条文献 · 87 ms');
  });

  it('estimates by the reviewer in use: seconds for the local service, no invented time for the simulation', () => {
    expect(estimateText('simulation', doc)).toBe('评审服务不可用，只能生成模拟结果');
    expect(estimateText('service', null)).toBe('数秒（本机评审）');
    expect(estimateText('service', doc)).toBe('约 1 秒（本机评审）');
    expect(estimateText('service', { ...doc, words: 600_000 })).toBe('约 2 秒（本机评审）');
    expect(summaryRows(initialChoices, doc, 'service').at(-1)).toEqual(['预计耗时', '约 1 秒（本机评审）']);
  });

  it('keeps the note the user typed, trimmed, and leaves a blank one out', () => {
    expect(buildReviewConfig(initialChoices, doc, '  导师要求本周五前改完 ').note).toBe('导师要求本周五前改完');
    expect('note' in buildReviewConfig(initialChoices, doc, '   ')).toBe(false);
  });

  it('names the paper by the title, or by the file name when the title is empty', () => {
    const cfg = buildReviewConfig(initialChoices, doc);
    expect(cfg).toEqual({
      fileName: '算法推荐与新闻消费',
      disc: '新闻传播学',
      target: 'CSSCI',
      type: '实证研究 · 问卷',
      doc,
      norm: 'GB/T 7714-2015',
      kb: [],
      skills: ['水平评估', '结构润色', '参考文献审查'],
      mode: 'initial',
      language: 'zh',
    });
    expect(Object.keys(cfg)).toEqual([
      'fileName',
      'disc',
      'target',
      'type',
      'doc',
      'norm',
      'kb',
      'skills',
      'mode',
      'language',
    ]);
    expect(buildReviewConfig(initialChoices, { ...doc, title: '' }).fileName).toBe('Thesis.DOCX');
  });
});

describe('a document that cannot be reviewed', () => {
  it.each([
    ['no paragraph at all', [], '文档中没有可评审的正文，请检查文件后重新上传'],
    ['only blank paragraphs', ['  ', ''], '文档中没有可评审的正文，请检查文件后重新上传'],
    ['one paragraph of text', ['正文'], undefined],
  ])('keeps the start disabled for %s and says why', (_name, texts, reason) => {
    const paragraphs = texts.map((text, i) => ({ i, chapter: '', text }));
    expect(startBlockedReason({ ...doc, paragraphs })).toBe(reason);
  });
});

describe('the school format regulation', () => {
  it.each([
    ['不检查格式', undefined],
    ['宁夏大学学位论文格式', 'format-nxu'],
    ['复旦大学新闻学院本科毕业论文格式', 'format-fudan-xwxy'],
    ['a name no longer offered', undefined],
  ])('hands the review %j as pack %j, so only a chosen school is checked', (name, id) => {
    const config = buildReviewConfig({ ...initialChoices, formatPack: name }, doc);
    expect(config.formatPack).toBe(id);
  });
});
