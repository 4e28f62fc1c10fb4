import { describe, expect, it } from 'vitest';
import { chapterWordsByWalking } from './chapterWalk';
import {
  assembleAnalysis,
  chapterList,
  checkFileName,
  checkFileSize,
  countEnglishWords,
  countCjk,
  describeParagraphs,
  headingLevel,
  messages,
  normalizeText,
  sizeInKB,
  sizeInMB,
  warningTexts,
  type ParagraphFacts,
} from './analyzeText';

const plain = (rawText: string): ParagraphFacts => ({ rawText, hasProps: false, style: null, outline: null });
const styled = (rawText: string, style: string | null, outline: string | null = null): ParagraphFacts => ({
  rawText,
  hasProps: true,
  style,
  outline,
});

function analyse(paragraphs: ParagraphFacts[], figureCount = 1) {
  return assembleAnalysis({ fileName: 'Thesis.docx', sizeBytes: 2048, paragraphs, tableCount: 0, figureCount });
}

describe('file name and size checks', () => {
  it.each([
    ['Thesis.DOCX', null],
    ['论文 终稿.docx', null],
    ['paper.doc', messages.oldFormat],
    ['PAPER.DOC', messages.oldFormat],
    ['paper.docx.doc', messages.oldFormat],
    ['paper.pdf', messages.notDocx],
    ['paper', messages.notDocx],
    ['paper.docm', messages.notDocx],
  ])('%s gives the right verdict', (name, message) => {
    expect(checkFileName(name)).toEqual(message === null ? { ok: true } : { ok: false, message });
  });

  it.each([
    [52_428_800, true],
    [52_428_801, false],
    [0, true],
  ])('a file of %i bytes passes: %s', (bytes, ok) => {
    expect(checkFileSize(bytes).ok).toBe(ok);
  });

  it.each([
    [0, 0, 1],
    [262_144, 0.3, 256],
    [1536, 0, 2],
    [512, 0, 1],
    [52_428_800, 50, 51_200],
    [3_565_158, 3.4, 3482],
  ])('%i bytes read as %f MB and %i KB with halves rounded up', (bytes, mb, kb) => {
    expect(sizeInMB(bytes)).toBe(mb);
    expect(sizeInKB(bytes)).toBe(kb);
  });
});

describe('paragraph text and counts', () => {
  it.each([
    ['  a\u3000\u00a0 b\t\n c  ', 'a b\nc'],
    ['第一句\n第二句', '第一句\n第二句'],
    ['\n 标题 \n', '标题'],
    ['\ufeff前言\u2028正文\u205f', '前言 正文'],
    ['x\u0085y', 'x\u0085y'],
    ['a \tb\t c \u3000 d', 'a b c d'],
    ['a\u00a0b c\td', 'a b c d'],
    [' a ', 'a'],
    ['\t\u3000a b\n', 'a b'],
    [' ', ''],
    ['\u3000', ''],
    [' \t ', ''],
  ])('normalises whitespace in %j', (raw, text) => {
    expect(normalizeText(raw)).toBe(text);
  });

  it.each([
    ["don't stop well-known state-of-the-art", 4],
    ['HelloWorld', 1],
    ['it\u2019s', 2],
    ['2024 年 123abc', 1],
    ["-a- 'b' c--d", 4],
    ['', 0],
  ])('counts English words in %j', (text, words) => {
    expect(countEnglishWords(text)).toBe(words);
  });

  it('counts CJK only in U+4E00..U+9FA5, not extensions, U+9FA6.. or punctuation', () => {
    expect(countCjk('一龥\u9fa6\u9fff\u3400\u{20000}，。')).toBe(2);
  });
});

describe('heading levels', () => {
  it.each<[string, ParagraphFacts, string, number]>([
    ['Heading1 style', styled('', 'Heading1'), 'Intro', 1],
    ['heading 2 style with a space', styled('', 'heading 2'), 'x', 2],
    ['标题 3 style', styled('', '标题 3'), 'x', 3],
    ['Heading10 style takes its first digit', styled('', 'Heading10'), 'x', 1],
    ['HEADING4 style folds ASCII case', styled('', 'HEADING4'), 'x', 4],
    ['numeric style id "2"', styled('', ' 2 '), 'x', 2],
    ['numeric style id "10" is not a level', styled('', '10'), 'x', 0],
    ['outline level 0', styled('', null, '0'), 'x', 1],
    ['outline level 8', styled('', null, '8'), 'x', 9],
    ['outline level 9 falls back to the text', styled('', null, '9'), '第三章 研究设计', 1],
    ['empty outline level reads as 0', styled('', null, ''), 'x', 1],
    ['non-numeric outline level gives nothing', styled('', null, 'two'), 'x', 0],
    ['fractional outline level gives nothing', styled('', null, '1.5'), 'x', 0],
    ['unknown style falls through to the outline level', styled('', 'Body', '2'), 'x', 3],
    ['style beats the text', styled('', 'Heading3'), '第三章 研究设计', 3],
    ['第…章 at any length', plain(''), '第三章 ' + '很长'.repeat(40), 1],
    ['第…篇', plain(''), '第十二篇 总论', 1],
    ['第3章 is not a heading', plain(''), '第3章 研究设计', 0],
    ['一、 section', plain(''), '一、研究背景', 2],
    ['一、 section of 40 units is body text', plain(''), '一、' + '研'.repeat(38), 0],
    ['2.1 section with CJK', plain(''), '2.1 数据来源', 2],
    ['4.1.2、 section', plain(''), '4.1.2、样本选择', 2],
    ['2.1 Data has too few CJK characters', plain(''), '2.1 Data', 0],
    ['a numbered reference entry is taken as a section', plain(''), '1. 算法推荐研究综述[J]. 期刊', 2],
  ])('%s', (_, facts, text, level) => {
    expect(headingLevel(facts, text)).toBe(level);
  });
});

describe('chapter list', () => {
  it('counts a heading from after its table-of-contents line, the first paragraph that begins like it', () => {
    const infos = describeParagraphs([
      plain('目录'),
      plain('第一章 绪论 1'),
      plain('前言文字'),
      plain('第一章 绪论'),
      plain('研究背景很重要'),
    ]);
    const chapters = chapterList(infos);
    expect(chapters.map((c) => [c.title, c.words])).toEqual([
      ['第一章 绪论 1', 4],
      ['第一章 绪论', 4],
    ]);
    expect(chapters.map((c) => c.words)).toEqual(chapterWordsByWalking(infos));
  });

  it('lets deeper headings count towards the enclosing one and never stops at levels 4 to 9', () => {
    const infos = describeParagraphs([
      styled('Intro', 'Heading1'),
      styled('Scope', 'Heading2'),
      plain('alpha beta'),
      styled('Detail', 'Heading4'),
      plain('gamma'),
      styled('Deep', null, '8'),
      plain('delta'),
      styled('', 'Heading2'),
      plain('epsilon'),
      styled('Next', 'Heading1'),
      plain('zeta'),
    ]);
    const chapters = chapterList(infos);
    expect(chapters.map((c) => [c.title, c.level, c.words])).toEqual([
      ['Intro', 1, 8],
      ['Scope', 2, 6],
      ['Next', 1, 1],
    ]);
  });

  it('cuts titles to 60 units and matches on their first 20', () => {
    const long = '第一章 ' + '甲'.repeat(70);
    const infos = describeParagraphs([plain(long + '续'), plain('正文'), plain(long)]);
    const chapters = chapterList(infos);
    expect(chapters[0].title).toHaveLength(60);
    expect(chapters.map((c) => c.words)).toEqual([2, 2]);
  });

  const pair = '\u{20000}';
  it.each<[string, ParagraphFacts[]]>([
    [
      'a body paragraph that begins with a heading before it',
      [plain('第一章 绪论的背景在于'), plain('正文'), plain('第一章 绪论'), plain('研究内容')],
    ],
    [
      'a heading that matches a longer heading before it',
      [styled('研究方法与数据', 'Heading2'), plain('一二'), styled('研究方法', 'Heading2'), plain('三')],
    ],
    [
      'a prefix cut inside a surrogate pair matches on code units',
      [
        plain('甲'.repeat(19) + '\u{20001}正文'),
        plain('乙'),
        styled('甲'.repeat(19) + pair + '标题', 'Heading1'),
        plain('丙丁'),
      ],
    ],
    [
      'headings sharing a first character but not their prefix',
      [plain('第一章 甲'), plain('第二章 乙'), plain('第三'), plain('第二章 乙乙'), plain('正文')],
    ],
    [
      'a text equal to a shorter prefix of another heading',
      [plain('第二章'), plain('甲'), styled('第二章 结论', 'Heading1'), styled('第二章', 'Heading2'), plain('乙')],
    ],
  ])('counts from the first paragraph that begins like the heading: %s', (_, facts) => {
    const infos = describeParagraphs(facts);
    expect(chapterList(infos).map((c) => c.words)).toEqual(chapterWordsByWalking(infos));
  });

  it('gives the same words as walking afresh per heading on a generated thesis', () => {
    const facts: ParagraphFacts[] = [];
    for (let c = 1; c <= 12; c += 1) {
      facts.push(plain(`第${'一二三四五六七八九十'[c % 10]}章 研究${c}`));
      for (let s = 1; s <= 5; s += 1) {
        facts.push(styled(`${c}.${s} 小节标题`, s % 3 === 0 ? 'Heading3' : null));
        facts.push(styled('', null, String(s % 10)));
        for (let k = 0; k < 4; k += 1) facts.push(plain(`段落 ${c}-${s}-${k} text with words 第${c}章内容`));
      }
    }
    const infos = describeParagraphs(facts);
    expect(chapterList(infos).map((c) => c.words)).toEqual(chapterWordsByWalking(infos));
  });
});

describe('assembled analysis', () => {
  it('puts paragraphs before the first level-1 heading under 前置 and keeps positions of empty ones', () => {
    const a = analyse([plain('封面标题文字'), plain(''), styled('绪论', 'Heading1'), plain(''), plain('正文')]);
    expect(a.paragraphs).toEqual([
      { i: 0, chapter: '前置', text: '封面标题文字' },
      { i: 2, chapter: '绪论', text: '绪论' },
      { i: 4, chapter: '绪论', text: '正文' },
    ]);
  });

  it.each([
    ['参考文献：', null],
    ['参考文献', 2],
    ['REFERENCES', 2],
    ['References  ', 2],
  ])('references heading %j gives refCount %s', (heading, refs) => {
    const a = analyse([
      plain('[1] 早于文献的条目不算数字'),
      plain(heading),
      plain('[1] 张三. 传播研究[J]. 2020.'),
      plain('2、短条目'),
      plain('第五章 附录'),
      plain('3. 附录里的编号段落也算'),
      plain('[4]太短'),
    ]);
    expect(a.refCount).toBe(refs ?? 0);
    expect(a.warnings.includes(warningTexts.noReferences)).toBe(refs === null);
  });

  it('lists 致谢 and 附录A as chapters without counting them, and they open a chapter', () => {
    const a = analyse([
      plain('第一章 绪论'),
      styled('致谢', 'Heading1'),
      plain('感谢导师'),
      styled('附录A 问卷', 'Heading1'),
      styled('Keywords', 'Heading1'),
      plain('一、问卷说明'),
    ]);
    expect(a.chapters.map((c) => c.title)).toEqual(['第一章 绪论', '致谢', '附录A 问卷', 'Keywords', '一、问卷说明']);
    expect(a.chapterCount).toBe(1);
    expect(a.sectionCount).toBe(1);
    expect(a.paragraphs.find((p) => p.text === '感谢导师')?.chapter).toBe('致谢');
  });

  it('takes the title from the first text of 6 units that is no abstract, else from the file name', () => {
    expect(
      analyse([plain('摘要：本文研究'), plain('ABSTRACT: This'), plain('短'), plain('数字媒体时代的算法推荐')]).title,
    ).toBe('数字媒体时代的算法推荐');
    expect(analyse([plain('短')]).title).toBe('Thesis');
  });

  const abstract = '本文以新闻客户端为例，'.repeat(10);
  it.each<[string, ParagraphFacts[], string | null, string]>([
    [
      'the properties title comes before every paragraph',
      [styled('论文题目', 'Title')],
      '算法推荐与用户信任',
      '算法推荐与用户信任',
    ],
    [
      'a paragraph in the Title style comes before the first paragraph',
      [plain(abstract), styled('算法推荐与用户信任', 'title')],
      null,
      '算法推荐与用户信任',
    ],
    ['a first paragraph as long as an abstract is no title', [plain(abstract)], null, 'Thesis'],
    ['a first paragraph of 80 units is still a title', [plain('题'.repeat(80))], null, '题'.repeat(80)],
    [
      'the Title style id is trimmed and folds ASCII case only',
      [styled('副题', 'Subtitle'), styled('不是题目', 'title1'), styled('算法推荐与用户信任', ' TiTLE\u3000')],
      null,
      '算法推荐与用户信任',
    ],
    [
      'an empty Title paragraph is passed over',
      [styled('', 'Title'), plain('数字媒体时代的算法推荐')],
      null,
      '数字媒体时代的算法推荐',
    ],
  ])("takes the document's own title first: %s", (_, paragraphs, coreTitle, title) => {
    const a = assembleAnalysis({
      fileName: 'Thesis.docx',
      sizeBytes: 1,
      paragraphs,
      coreTitle,
      tableCount: 0,
      figureCount: 0,
    });
    expect(a.title).toBe(title);
  });

  it('analyses a document whose paragraphs are all empty with every warning in order', () => {
    const a = analyse([plain(''), styled(' ', 'Heading1')], 0);
    expect(a).toMatchObject({
      chapters: [],
      paragraphs: [],
      paragraphCount: 0,
      words: 0,
      cjk: 0,
      title: 'Thesis',
      chapterCount: 0,
      refCount: 0,
    });
    expect(a.warnings).toEqual([warningTexts.noHeadings, warningTexts.noReferences, warningTexts.noFigures]);
  });

  it.each([
    ['图1 研究模型', false],
    ['图 1 研究模型', false],
    ['表4-2 样本描述', false],
    ['图３．１ 框架', false],
    ['图书馆的研究表明', true],
    ['如图1所示，变量之间存在关联，这一段正文很长' + '很长'.repeat(40), true],
  ])('reads "%s" as a caption or not when no drawing was counted', (text, warned) => {
    const a = analyse([plain(text)], 0);
    expect(a.warnings.includes(warningTexts.noFigures)).toBe(warned);
  });

  it('counts words over the whole text, never joining words across paragraphs', () => {
    const a = analyse([plain('研究 state-of-the-art'), plain("don't 方法"), plain('well-'), plain('known')]);
    expect([a.cjk, a.words]).toEqual([4, 8]);
  });
});
