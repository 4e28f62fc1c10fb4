import { describe, expect, it } from 'vitest';
import { MainPartReader } from './mainPartReader';
import { normalizeText } from './analyzeText';
import { documentXml } from './testing/docxBuilder';

function paragraphTexts(body: string): string[] {
  const reader = new MainPartReader();
  reader.write(new TextEncoder().encode(documentXml(body)));
  return reader.finish().paragraphs.map((p) => normalizeText(p.rawText));
}

describe('line breaks inside a paragraph', () => {
  it.each([
    [
      'a manual break between two sentences',
      '<w:r><w:t>第一句没有句号</w:t><w:br/><w:t>第二句</w:t></w:r>',
      '第一句没有句号\n第二句',
    ],
    ['a carriage return', '<w:r><w:t>上一行</w:t><w:cr/><w:t>下一行</w:t></w:r>', '上一行\n下一行'],
    [
      'a page break between runs',
      '<w:r><w:t>前</w:t></w:r><w:r><w:br w:type="page"/></w:r><w:r><w:t>后</w:t></w:r>',
      '前\n后',
    ],
    ['a break at the end of the paragraph', '<w:r><w:t>标题</w:t><w:br/></w:r>', '标题'],
  ])('keeps %s as a line break, so the lines are not read as one sentence', (_name, runs, text) => {
    expect(paragraphTexts(`<w:p>${runs}</w:p>`)).toEqual([text]);
  });
});

describe('table count', () => {
  const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
  const cell = '<w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr>';
  function tableCount(xml: string): number {
    const reader = new MainPartReader();
    reader.write(new TextEncoder().encode(xml));
    return reader.finish().tableCount;
  }

  it.each([
    ['not their property, grid or width elements', `<w:tbl><w:tblPr><w:tblW/></w:tblPr><w:tblGrid/>${cell}</w:tbl>`, 1],
    ['nested tables each', `<w:tbl><w:tr><w:tc><w:tbl>${cell}</w:tbl><w:p/></w:tc></w:tr></w:tbl>`, 2],
    ['not a table written inside a comment', `<!-- <w:tbl> --><w:p/>`, 0],
    ['not a table written inside CDATA', `<w:p><w:r><w:t><![CDATA[<w:tbl>]]></w:t></w:r></w:p>`, 0],
    ['not an element of another namespace named tbl', `<x:tbl xmlns:x="urn:other"/><w:p/>`, 0],
  ])('counts %s', (_name, body, expected) => {
    expect(tableCount(documentXml(body))).toBe(expected);
  });

  it('counts a table whose prefix is another name for the main namespace', () => {
    expect(
      tableCount(`<w:document xmlns:w="${W}" xmlns:t="${W}"><w:body><t:tbl>${cell}</t:tbl></w:body></w:document>`),
    ).toBe(1);
  });
});
