import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { docx, para } from '../intake/testing/docxBuilder';
import { makeBlindCopy, neutralMark } from './blindCopy';
import { emptyIdentity, identityKey, identityTerms, loadIdentity, saveIdentity, type Identity } from './identity';
import { sectionsOf } from './sections';
import { checkSubmission, type FindingKind } from './submissionCheck';

const me: Identity = { name: '张三丰', studentNumber: '2019123456', supervisor: '李四光', school: '青岚大学' };

async function kindsIn(body: string, extra?: Record<string, string>, identity = me): Promise<FindingKind[]> {
  const outcome = await checkSubmission(await docx(body, { extra }), identity);
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.value.findings.map((f) => f.kind);
}

const run = (text: string, rPr: string) => `<w:r><w:rPr>${rPr}</w:rPr><w:t>${text}</w:t></w:r>`;
const heading = (text: string) => para(text, { outline: '0' });

describe('what is not a leak', () => {
  it.each([
    [
      'white text on a shaded table cell',
      `<w:tbl><w:tr><w:tc><w:tcPr><w:shd w:val="clear" w:fill="1F4E79"/></w:tcPr><w:p>${run('表头', '<w:color w:val="FFFFFF"/>')}</w:p></w:tc></w:tr></w:tbl>`,
    ],
    [
      'white text with a highlight',
      `<w:p>${run('高亮', '<w:color w:val="FFFFFF"/><w:highlight w:val="black"/>')}</w:p>`,
    ],
    ['hidden switched off', `<w:p>${run('看得见', '<w:vanish w:val="0"/>')}</w:p>`],
    ['automatic colour', `<w:p>${run('自动', '<w:color w:val="auto"/>')}</w:p>`],
    ['a year or a page range', para('2019 年的数据见第 123-145 页，样本 20191234 份。')],
    ['a name of one character', para('张')],
  ])('%s', async (_, body) => {
    expect(await kindsIn(body, undefined, { ...me, name: '张' })).toEqual([]);
  });

  it('a text box written twice for old and new readers is reported once', async () => {
    const box = `<w:txbxContent>${para('框内文字')}</w:txbxContent>`;
    const body = `<w:p><w:r><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="wps"><w:drawing>${box}</w:drawing></mc:Choice><mc:Fallback><w:pict>${box}</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>`;
    expect(await kindsIn(body)).toEqual(['text-box']);
  });
});

describe('the sections where names may be replaced', () => {
  const p = (text: string, outline: string | null = null) => ({
    text,
    style: null,
    outline,
    hasProps: outline !== null,
  });
  it.each([
    [
      '致谢 until the references',
      [p('致  谢', '0'), p('感谢导师'), p('参考文献', '0'), p('[1] 张三')],
      ['ack', 'ack', null, null],
    ],
    [
      'Acknowledgements until the next chapter',
      [p('Acknowledgements'), p('thanks'), p('第五章 结论'), p('正文')],
      ['ack', 'ack', null, null],
    ],
    [
      'the publication list, its numbered entries included',
      [p('攻读博士学位期间取得的科研成果', '0'), p('1. 张三. 论文题目[J]. 期刊, 2025.'), p('2. 李四. 论文[J].')],
      ['pubs', 'pubs', 'pubs'],
    ],
    ['a sentence that mentions thanks is no heading', [p('本章致谢部分从略，详见后文。'), p('正文')], [null, null]],
    [
      '后记 then the statement of originality',
      [p('后记'), p('多年求学'), p('学位论文原创性声明'), p('本人郑重声明')],
      ['ack', 'ack', null, null],
    ],
  ])('%s', (_, paragraphs, expected) => {
    expect(sectionsOf(paragraphs)).toEqual(expected);
  });
});

describe('the blind-review copy', () => {
  it('keeps the text of a run that held a comment reference beside it', async () => {
    const body = `<w:p><w:commentRangeStart w:id="3"/><w:r><w:t>正文</w:t></w:r><w:commentRangeEnd w:id="3"/><w:r><w:t>续写</w:t><w:commentReference w:id="3"/></w:r></w:p>`;
    const comments = `<?xml version="1.0" encoding="UTF-8"?><w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:comment w:id="3" w:author="李四光"><w:p><w:r><w:t>请张三丰改</w:t></w:r></w:p></w:comment></w:comments>`;
    const bytes = await docx(body, {
      extra: {
        'word/comments.xml': comments,
        'word/_rels/document.xml.rels':
          '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="comments.xml"/></Relationships>',
      },
    });
    const check = await checkSubmission(bytes, me);
    if (!check.ok) throw new Error(check.message);
    // The name inside the comment goes with the comment.
    expect(check.value.findings.filter((f) => f.kind === 'identity').map((f) => f.fix)).toEqual(['comments']);
    const copy = await makeBlindCopy(bytes, check.value, { clearProperties: true, removeComments: true, replace: [] });
    if (!copy.ok) throw new Error(copy.message);
    const zip = await JSZip.loadAsync(copy.value.bytes);
    expect(zip.file('word/comments.xml')).toBeNull();
    const xml = await zip.file('word/document.xml')!.async('string');
    expect(xml).toContain('<w:t>续写</w:t>');
    expect(xml).not.toContain('comment');
    const recheck = await checkSubmission(copy.value.bytes, me);
    expect(recheck.ok && recheck.value.findings).toEqual([]);
  });

  it('writes a replaced name into markup safely when the text around it holds markup characters', async () => {
    const bytes = await docx(heading('致谢') + para('感谢 A&B 实验室与李四光老师 <合作>。'));
    const check = await checkSubmission(bytes, me);
    if (!check.ok) throw new Error(check.message);
    const copy = await makeBlindCopy(bytes, check.value, {
      clearProperties: true,
      removeComments: true,
      replace: [{ section: 'ack', text: '李四光' }],
    });
    if (!copy.ok) throw new Error(copy.message);
    const xml = await (await JSZip.loadAsync(copy.value.bytes)).file('word/document.xml')!.async('string');
    expect(xml).toContain(`感谢 A&amp;B 实验室与${neutralMark}老师 &lt;合作&gt;。`);
  });

  it('leaves the user’s own bytes untouched', async () => {
    const bytes = await docx(heading('致谢') + para('感谢李四光老师。'));
    const before = bytes.slice();
    const check = await checkSubmission(bytes, me);
    if (!check.ok) throw new Error(check.message);
    await makeBlindCopy(bytes, check.value, {
      clearProperties: true,
      removeComments: true,
      replace: [{ section: 'ack', text: '李四光' }],
    });
    expect(bytes).toEqual(before);
  });
});

describe('the identity kept in settings', () => {
  const store = (value: string | null) => {
    const map = new Map<string, string>(value === null ? [] : [[identityKey, value]]);
    return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
  };
  it.each([
    ['nothing stored', null],
    ['not JSON', '{张三'],
    ['a list', '["张三"]'],
  ])('reads as empty from %s', (_, value) => {
    expect(loadIdentity(store(value))).toEqual(emptyIdentity);
  });

  it('survives a write and a read, and a throwing store loses nothing but the write', () => {
    const s = store(null);
    expect(saveIdentity(me, s)).toBe(true);
    expect(loadIdentity(s)).toEqual(me);
    const broken = {
      getItem: () => null,
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(saveIdentity(me, broken)).toBe(false);
  });

  it('looks for a spaced name also without its spaces', () => {
    expect(identityTerms({ ...emptyIdentity, name: '张 三' }).map((t) => t.text)).toEqual(['张 三', '张三']);
  });
});
