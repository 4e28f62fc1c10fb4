import { describe, expect, it } from 'vitest';
import type { DocAnalysis, DocChapter } from '../records/docTypes';
import { freshProposalState, readsAsThesis, thesisProposal, thesisSigns } from './thesisProposal';

/** A document of headings and paragraphs: a line in "#" is a level-1 heading, the rest body text. */
function docOf(lines: string[], title = ''): DocAnalysis {
  const chapters: DocChapter[] = [];
  const paragraphs: DocAnalysis['paragraphs'] = [];
  let chapter = '前置';
  lines.forEach((line, i) => {
    if (line.startsWith('#')) {
      chapter = line.slice(1);
      chapters.push({ title: chapter, level: 1, words: 100 });
    }
    paragraphs.push({ i, chapter, text: line.replace(/^#/, '') });
  });
  return {
    fileName: 'paper.docx',
    sizeMB: 0.1,
    sizeKB: 100,
    chapterCount: chapters.length,
    sectionCount: 0,
    title,
    paragraphCount: lines.length,
    words: 5000,
    cjk: 5000,
    chapters,
    paragraphs,
    refCount: 0,
    tableCount: 0,
    figureCount: 0,
    warnings: [],
    parsedMs: 1,
  };
}

const body = '本文以问卷数据考察短视频使用与青年公共参与的关系。';

describe('what makes a document read as a thesis', () => {
  it.each<[string, DocAnalysis, boolean, string | null]>([
    ['a master’s cover line', docOf(['某某大学', '硕士学位论文', '#引言', body]), true, '硕士'],
    ['a doctoral cover in letter spacing', docOf(['博 士 学 位 论 文', '#第一章 绪论', body]), true, '博士'],
    ['an undergraduate cover', docOf(['本科毕业论文（设计）', '#一、引言', body]), true, '本科'],
    ['an English cover', docOf(["A Master's Thesis", '#Introduction', body]), true, '硕士'],
    ['the degree named in the document title', docOf(['#引言', body], '复旦大学硕士学位论文'), true, '硕士'],
    ['chapters numbered as a thesis numbers them', docOf(['#第一章 绪论', body, '#第二章 文献综述', body]), true, null],
    ['one numbered chapter and 致谢', docOf(['#第1章 绪论', body, '#致 谢', '感谢导师。']), true, null],
    ['致谢 as a short paragraph, not a heading', docOf(['#第一章 绪论', body, '致谢', '感谢导师。']), true, null],
    ['a journal article', docOf(['摘要：' + body, '#一、引言', body, '#二、研究设计', body]), false, null],
    ['a journal article that thanks its funders', docOf(['#一、引言', body, '#致谢', '感谢基金资助。']), false, null],
    [
      'a long declaration that only mentions a master’s thesis',
      docOf([
        '本人郑重声明：所呈交的硕士学位论文是本人在导师指导下独立进行研究工作所取得的成果，除文中已经注明引用的内容外不含他人成果。',
        '#一、引言',
        body,
      ]),
      false,
      null,
    ],
    ['the degree named in the body, not on the cover', docOf(['#一、引言', '硕士学位论文', body]), false, null],
  ])('%s', (_, doc, thesis, degree) => {
    const signs = thesisSigns(doc);
    expect(readsAsThesis(signs)).toBe(thesis);
    expect(signs.degree).toBe(degree);
  });
});

describe('the offer to review a thesis as one', () => {
  const thesis = docOf(['博士学位论文', '#第一章 绪论', body, '#第二章 方法', body, '#致谢', '感谢。']);
  const journal = docOf(['#一、引言', body]);

  it('offers the thesis template at the cover’s degree, saying what it saw', () => {
    expect(thesisProposal(thesis, 'CSSCI', 'CSSCI', freshProposalState)).toEqual({
      target: '博士',
      seen: '封面写有「博士学位论文」 · 2 个“第…章” · 有致谢',
    });
    const noCover = docOf(['#第一章 绪论', body, '#第二章 方法', body]);
    expect(thesisProposal(noCover, '普刊', '普刊', freshProposalState)?.target).toBe('硕士');
  });

  it.each<[string, DocAnalysis | null, string, string, typeof freshProposalState]>([
    ['no document yet', null, 'CSSCI', 'CSSCI', freshProposalState],
    ['a journal article', journal, 'CSSCI', 'CSSCI', freshProposalState],
    ['the default is already a thesis level', thesis, '本科', '本科', freshProposalState],
    ['the user picked a template or level on the page', thesis, 'CSSCI', 'CSSCI', { answered: false, userChose: true }],
    ['the target no longer the default one', thesis, '北大核心', 'CSSCI', freshProposalState],
    ['the offer answered once already', thesis, 'CSSCI', 'CSSCI', { answered: true, userChose: false }],
  ])('makes no offer when %s', (_, doc, target, defaultTarget, state) => {
    expect(thesisProposal(doc, target, defaultTarget, state)).toBeNull();
  });
});
