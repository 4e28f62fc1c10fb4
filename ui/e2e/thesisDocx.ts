/**
 * A short thesis with the faults a reviewer looks for: a sentence far over 60 characters, a term used in
 * two word orders, a stock phrase in the abstract, and a citation past the end of the reference list.
 */
import { docx, para } from '../intake/docxBuilder';

export const thesisTitle = '短视频平台算法推荐与青年新闻消费行为研究';
export const thesisChapter = '第一章 绪论';

/** 86 characters between two sentence ends. */
export const longSentence =
  '在移动互联网全面普及和平台型媒体不断扩张的背景下，青年用户每天通过短视频应用接触大量经过个性化筛选的新闻信息，这种接触方式正在深刻地重塑他们对公共事务的认知框架与参与意愿。';

const body: [string, string?][] = [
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

export function thesisDocx(): Promise<Uint8Array> {
  return docx(body.map(([text, style]) => para(text, style === undefined ? {} : { style })).join(''));
}
