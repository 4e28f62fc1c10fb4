/**
 * A short thesis with the faults a reviewer looks for: a sentence far over 60 characters, a term used in
 * two word orders, a stock phrase in the abstract, and a citation past the end of the reference list.
 */
import { docx, para } from '../intake/testing/docxBuilder';

export const thesisTitle = '短视频平台算法推荐与青年新闻消费行为研究';
export const thesisChapter = '第一章 绪论';

/** 86 characters between two sentence ends. */
export const longSentence =
  '在移动互联网全面普及和平台型媒体不断扩张的背景下，青年用户每天通过短视频应用接触大量经过个性化筛选的新闻信息，这种接触方式正在深刻地重塑他们对公共事务的认知框架与参与意愿。';

type Body = [string, string?][];

const body: Body = [
  [thesisTitle, 'Title'],
  // An empty paragraph, so paragraph numbers and list positions part ways.
  [''],
  ['摘要：本文以短视频平台为例，考察算法推荐对青年新闻消费的影响。本研究具有一定的理论意义与现实意义。'],
  ['关键词：算法推荐；新闻消费；青年群体'],
  [thesisChapter, 'Heading1'],
  ['近年来，短视频平台借助算法推荐改变了青年获取新闻的方式[1]。' + longSentence],
  ['本文采用问卷调查与深度访谈相结合的方法开展研究[2]。'],
  ['第二章 文献综述', 'Heading1'],
  ['已有研究指出，推荐算法会强化用户既有的偏好[3]。也有学者认为，推荐算法的影响被高估了[9]。'],
  ['第三章 结论', 'Heading1'],
  ['算法推荐既拓宽了青年接触新闻的渠道，也带来了信息窄化的风险。'],
  ['参考文献', 'Heading1'],
  ['[1] 张明. 算法推荐与新闻分发机制研究[J]. 新闻大学, 2021(3): 1-12.'],
  ['[2] 李华. 问卷调查在传播学研究中的应用[J]. 国际新闻界, 2020, 42(5): 20-35.'],
  ['[3] 王强. 青年新闻消费的测量维度[J]. 新闻与传播研究, 2022(1): 45-60.'],
];

/** Texts of the non-empty paragraphs, in order. */
export const thesisTexts: string[] = body.map(([text]) => text).filter((text) => text !== '');

function build(paragraphs: Body): Promise<Uint8Array> {
  return docx(paragraphs.map(([text, style]) => para(text, style === undefined ? {} : { style })).join(''));
}

export function thesisDocx(): Promise<Uint8Array> {
  return build(body);
}

/** The long sentence reworded, still far over the limit: the same fault in an edited sentence. */
export const editedLongSentence =
  '在移动互联网已经全面普及和平台型媒体持续扩张的背景下，青年用户每天通过各类短视频应用接触大量经过个性化筛选的新闻资讯，这种接触方式正在深刻地重塑他们对公共事务的认知框架与参与意愿。';

/** A second sentence over the limit, in the conclusion of the draft; the revision splits it. */
export const conclusionLongSentence =
  '在平台治理规则尚不完善而青年用户的媒介素养教育又长期缺位的现实条件下，由个性化推荐机制所造成的信息窄化与观点极化风险很可能会在未来相当长的一段时间之内持续存在并且不断加剧。';

/** A sentence over the limit that the draft did not have, added to the literature review. */
export const addedLongSentence =
  '围绕算法推荐与新闻消费之间关系的既有研究大多基于西方平台的数据展开，而针对国内短视频平台上青年群体新闻接触行为及其后果的系统性实证研究目前仍然相对匮乏并且缺少一个可以相互比较的统一测量框架。';

const isConclusion = (text: string) => text.startsWith('算法推荐既拓宽');
const isReview = (text: string) => text.startsWith('已有研究指出');

/** The thesis with a second long sentence in its conclusion: the draft a student then revises. */
export function draftThesisDocx(): Promise<Uint8Array> {
  return build(
    body.map(([text, style]): [string, string?] =>
      isConclusion(text) ? [text + conclusionLongSentence] : [text, style],
    ),
  );
}

/**
 * The draft as the student revised it: the citation past the end of the list corrected and the long
 * sentence of the conclusion split, the long sentence of the introduction reworded but still too long,
 * and a new long sentence in the literature review. Everything else stays as it was.
 */
export function revisedThesisDocx(): Promise<Uint8Array> {
  const revised: Body = body.map(([text, style]): [string, string?] => {
    if (text.includes(longSentence)) return [text.replace(longSentence, editedLongSentence)];
    if (isReview(text)) return [text.replace('[9]', '[1]') + addedLongSentence];
    if (isConclusion(text)) {
      return [
        text +
          '在平台治理规则尚不完善、青年媒介素养教育缺位的条件下，个性化推荐造成的信息窄化值得警惕。这一风险可能长期存在。',
      ];
    }
    return [text, style];
  });
  return build(revised);
}
