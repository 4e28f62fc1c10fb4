// The library every run starts from, and the data of every simulated first review.
// All of it is frozen: the frame and the simulation hand these records to pages
// that compare by identity, so nobody may change them in place.

import { makeDims, type Issue, type IssueStatus, type Paper, type ScoreDimension } from './records';

function freezeDeep<T>(value: T): T {
  if (value !== null && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const child of Object.values(value)) freezeDeep(child);
  }
  return value;
}

const sampleIssuesP1: readonly Issue[] = freezeDeep([
  {
    id: 'p1-1',
    sev: 'P0',
    title: '研究方法没有说明抽样过程与样本量依据',
    chapter: '第 3 章 3.1',
    source: '方法规范',
    quote: '本研究采用问卷调查法，共回收问卷 412 份，有效问卷 398 份。',
    clause: '《学位论文评议要素》二（2）「研究方法交代不清」；学科包 新传-方法-04',
    advice: '补三句：①抽样框来源 ②抽样方式（分层/便利）③样本量依据（置信度 95%、误差 ±5%），并给出无效问卷判定标准。',
    rewrite:
      '本研究以某省 18–45 岁短视频用户为抽样框，按性别与年龄段分层随机抽样，共发放问卷 412 份，回收有效问卷 398 份（有效率 96.6%）。样本量依据置信度 95%、允许误差 ±5% 计算（n≥384）；剔除填答时长＜60 秒或连续 10 题同一选项的问卷。',
    status: 'open',
  },
  {
    id: 'p1-2',
    sev: 'P0',
    title: '核心概念「新闻消费」未做操作性定义',
    chapter: '第 1 章 1.2',
    source: '结构润色',
    quote: '本文关注用户的新闻消费行为及其影响因素。',
    clause: 'CSSCI 审稿单 · 选题与概念（第 3 项）；学科包 新传-概念-02',
    advice:
      '拆成三个可测量维度并给出量表来源：接触频率（次/日）、单次停留时长（秒）、付费意愿（5 点量表）。只测其一须限定结论范围。',
    rewrite:
      '本文将「新闻消费」操作化为三个维度：接触频率（日均主动打开新闻类内容的次数）、单次停留时长（秒）、付费意愿（5 点 Likert 量表，参考 Ruan & Qiu, 2021）。',
    status: 'open',
  },
  {
    id: 'p1-3',
    sev: 'P0',
    title: '文献综述与研究发现缺少理论对话',
    chapter: '第 2 章末',
    source: '结构润色',
    quote: '已有研究从技术路径与用户感知两条线索展开……',
    clause: '《学位论文评议要素》一（3）「文献综述与问题衔接」',
    advice: '综述末尾补一段「研究缺口」：明确既有研究未回答什么、本文如何回应；结论章回扣这一段。',
    rewrite:
      '综上，既有研究在「算法推荐强度如何分别作用于接触、停留与付费」上仍无一致结论，且多未区分技术路径。本文以三维测量回应这一缺口。',
    status: 'open',
  },
  {
    id: 'p1-4',
    sev: 'P0',
    title: '结论部分超出数据支持范围',
    chapter: '第 6 章',
    source: '方法规范',
    quote: '由此可见，算法推荐必然导致用户新闻素养下降。',
    clause: '学科包 新传-推论-07「避免超出设计的因果断言」',
    advice: '改为相关性表述，并在局限中说明横断面设计无法支持因果与长期趋势判断。',
    rewrite:
      '本研究发现算法推荐感知强度与新闻接触频率呈正相关（β=0.31, p<0.01）。受横断面设计限制，尚不能推断因果关系。',
    status: 'open',
  },
  {
    id: 'p1-5',
    sev: 'P1',
    title: '理论框架缺少与竞争性解释的对话',
    chapter: '第 2 章 2.3',
    source: '结构润色',
    quote: '本文以使用与满足理论作为分析框架。',
    clause: 'CSSCI 审稿单 · 理论框架（第 7 项）',
    advice: '补一段与「算法想象」「媒介依赖」两条竞争性解释的对比，说明本文为何选择使用与满足。',
    rewrite:
      '相较于「算法想象」强调用户对算法的主观建构，「使用与满足」更适合解释本文关注的行为频率差异；两者并不互斥。',
    status: 'open',
  },
  {
    id: 'p1-6',
    sev: 'P1',
    title: '图表编号与正文引用不一致',
    chapter: '第 4 章',
    source: '语言润色',
    quote: '如图 4-2 所示，接触频率随推荐强度上升。',
    clause: 'GB/T 7714 配套图表规范 3.2；学科包 新传-图表-01',
    advice: '统一编号体系：全文只用「图 1、图 2」或「图 4-1、图 4-2」，并检查正文所有引用处。',
    rewrite: '如图 4 所示，接触频率随推荐强度上升。',
    status: 'open',
  },
  {
    id: 'p1-7',
    sev: 'P1',
    title: '长句比例偏高，第 5 章有 37 处长句',
    chapter: '第 5 章',
    source: '语言润色',
    quote: '在考虑到平台算法推荐机制对用户内容选择行为的长期影响以及由此带来的信息环境变化的情况下……',
    clause: '学科包 新传-语言-11「单句不超过 60 字」',
    advice: '拆分长句，把条件状语独立成句；每段至少一句短句作为节奏锚点。',
    rewrite: '平台算法会长期影响用户的内容选择，并改变其信息环境。在此背景下……',
    status: 'open',
  },
  {
    id: 'p1-8',
    sev: 'P2',
    title: '摘要未包含主要发现的具体表述',
    chapter: '摘要',
    source: '结构润色',
    quote: '本文研究了算法推荐对新闻消费的影响，具有一定的理论意义与现实意义。',
    clause: 'CSSCI 审稿单 · 摘要（第 1 项）',
    advice: '摘要补一句具体发现（含关键系数或方向），删去「具有一定的理论意义」这类空话。',
    rewrite: '研究发现，算法推荐感知强度显著提升新闻接触频率（β=0.31, p<0.01），但对停留时长与付费意愿无显著影响。',
    status: 'open',
  },
  {
    id: 'p1-9',
    sev: 'P2',
    title: '3 处参考文献缺卷期页',
    chapter: '参考文献',
    source: '文献核验',
    quote: '[3] 王五, 赵六. 新闻消费的测量维度[J]. 国际新闻界.',
    clause: 'GB/T 7714-2015 第 4.2 条（连续出版物析出文献）',
    advice: '补齐年份、卷(期)与起止页码；3 条同类问题批量修正。',
    rewrite: '[3] 王五, 赵六. 新闻消费的测量维度[J]. 国际新闻界, 2023, 45(6): 12-29.',
    status: 'open',
  },
  {
    id: 'p1-10',
    sev: 'P2',
    title: '术语「算法推荐」与「推荐算法」混用 12 处',
    chapter: '全文',
    source: '语言润色',
    quote: '推荐算法的强度……算法推荐的感知……',
    clause: '学科包 新传-术语-03「同一概念只用一种表述」',
    advice: '全文统一为「算法推荐」；首次出现时括注英文 algorithmic recommendation。',
    rewrite: '算法推荐（algorithmic recommendation）的强度……',
    status: 'open',
  },
]);

const sampleIssuesP2: readonly Issue[] = freezeDeep([
  {
    id: 'p2-1',
    sev: 'P0',
    title: '「在地化」概念未界定，与「本土化」混用',
    chapter: '第 1 章',
    source: '结构润色',
    quote: '县级融媒体中心需要进行在地化转型。',
    clause: 'CSSCI 审稿单 · 概念界定（第 3 项）',
    advice: '首次出现处界定「在地化」，并说明与「本土化」的区别，全文统一。',
    rewrite: '本文将「在地化」界定为……，与强调文化适配的「本土化」相区别。',
    status: 'fixed',
  },
  {
    id: 'p2-2',
    sev: 'P1',
    title: '访谈样本未说明饱和判定',
    chapter: '第 3 章',
    source: '方法规范',
    quote: '本研究共访谈 22 位县级融媒体从业者。',
    clause: '学科包 新传-方法-12「质性抽样与饱和度」',
    advice: '补饱和度判定依据：新增访谈何时不再产生新编码。',
    rewrite: '访谈至第 19 位时新增编码归零，后续 3 位用于验证，最终样本 22 人。',
    status: 'fixed',
  },
  {
    id: 'p2-3',
    sev: 'P1',
    title: '引用的政策文件未标注发布年份与文号',
    chapter: '第 2 章',
    source: '文献核验',
    quote: '根据中央关于县级融媒体中心建设的意见……',
    clause: 'GB/T 7714-2015 第 5.6 条（法规文件）',
    advice: '补全发布机关、年份与文号。',
    rewrite: '（中共中央宣传部等，2018，中宣发〔2018〕XX 号）',
    status: 'fixed',
  },
  {
    id: 'p2-4',
    sev: 'P1',
    title: '结论与政策建议之间缺少过渡',
    chapter: '第 6 章',
    source: '结构润色',
    quote: '因此，应加强县级融媒体中心建设。',
    clause: '学科包 新传-结构-09',
    advice: '补一段从「研究发现」到「政策含义」的推理，避免直接跳到建议。',
    rewrite: '上述发现在于……，其政策含义是：在编制与考核上应……',
    status: 'open',
  },
  {
    id: 'p2-5',
    sev: 'P2',
    title: '部分小标题层级不一致',
    chapter: '第 4、5 章',
    source: '语言润色',
    quote: '4.1 / 4.1.1 / 4.2 / 4.2.1.1',
    clause: '学科包 新传-格式-05「标题层级不超过三级」',
    advice: '统一为三级标题，超过三级的改序号段落。',
    status: 'open',
  },
  {
    id: 'p2-6',
    sev: 'P2',
    title: '关键词 5 个中有 2 个过于宽泛',
    chapter: '摘要',
    source: '结构润色',
    quote: '关键词：融媒体；媒体融合；县级；治理；传播',
    clause: 'CSSCI 审稿单 · 关键词（第 2 项）',
    advice: '换掉检索价值低的词，保留可被引用的专指概念。',
    rewrite: '关键词：县级融媒体；在地化；媒介治理；组织转型',
    status: 'open',
  },
]);

const sampleIssuesP3: readonly Issue[] = freezeDeep([
  {
    id: 'p3-1',
    sev: 'P1',
    title: '综述按时间罗列，缺少问题导向的分组',
    chapter: '第 2 章',
    source: '结构润色',
    quote: '2018 年以来，学者们对此进行了大量研究……',
    clause: 'CSSCI 审稿单 · 文献综述（第 4 项）',
    advice: '按「解释路径」而非年份分组：技术决定论 / 用户能动 / 制度视角，每组末尾指出分歧。',
    rewrite: '既有研究可归为三条解释路径……三者的分歧集中在……',
    status: 'fixed',
  },
  {
    id: 'p3-2',
    sev: 'P2',
    title: '综述引用集中于中文文献，缺英文关键文献',
    chapter: '第 2 章',
    source: '文献核验',
    quote: '（正文引用中英文文献占比 8%）',
    clause: '学科包 新传-文献-08「国际对话」',
    advice: '补 5–8 篇 2019 年后的英文核心文献，至少在两条解释路径上形成国际对话。',
    status: 'open',
  },
  {
    id: 'p3-3',
    sev: 'P2',
    title: '章节篇幅失衡：第 2 章占全文 46%',
    chapter: '全文',
    source: '结构润色',
    quote: '第 2 章 14,800 字 / 全文 32,000 字',
    clause: '学科包 新传-结构-11「综述不超过全文三分之一」',
    advice: '把「概念辨析」移入第 1 章，压缩重复引述。',
    status: 'open',
  },
]);

export const defaultDims: readonly ScoreDimension[] = freezeDeep(makeDims(18, 12, 14, 13, 16, 15, 11));

/** A new list of new, open issues, the first sample paper's set; one per simulated first review. */
export function freshIssueSet(): Issue[] {
  return sampleIssuesP1.map((issue) => ({ ...issue, status: 'open' }));
}

/** Each version owns its copies, so a status change in one never shows in another. */
function copiesOf(set: readonly Issue[], statuses: Readonly<Record<string, IssueStatus>> = {}): Issue[] {
  return set.map((issue) => ({ ...issue, status: statuses[issue.id] ?? issue.status }));
}

export const sampleLibrary: readonly Paper[] = freezeDeep([
  {
    id: 'p1',
    title: '短视频平台算法推荐对新闻消费行为的影响研究',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '实证研究 · 问卷',
    words: 32480,
    chapters: 6,
    refCount: 48,
    updatedAt: '今天 14:20',
    sample: true,
    versions: [
      {
        id: 'p1v1',
        v: 1,
        date: '10-16 10:12',
        score: 68,
        mode: '初检',
        provenance: { kind: 'sample' },
        dims: makeDims(17, 11, 13, 11, 15, 14, 10),
        issues: copiesOf(sampleIssuesP1),
      },
      {
        id: 'p1v2',
        v: 2,
        date: '今天 14:20',
        score: 72,
        mode: '复审',
        provenance: { kind: 'sample' },
        note: '已修复 1 条 P1、忽略 1 条 P2',
        dims: makeDims(18, 12, 14, 13, 16, 15, 11),
        issues: copiesOf(sampleIssuesP1, { 'p1-5': 'fixed', 'p1-10': 'ignored' }),
      },
    ],
  },
  {
    id: 'p2',
    title: '县级融媒体中心的在地化实践与困境',
    disc: '新闻传播学',
    target: '北大核心',
    type: '质性研究',
    words: 41200,
    chapters: 5,
    refCount: 62,
    updatedAt: '昨天 16:02',
    sample: true,
    versions: [
      {
        id: 'p2v1',
        v: 1,
        date: '昨天 16:02',
        score: 81,
        mode: '初检',
        provenance: { kind: 'sample' },
        dims: makeDims(18, 16, 15, 14, 15, 16, 13),
        issues: copiesOf(sampleIssuesP2),
      },
    ],
  },
  {
    id: 'p3',
    title: '社交媒体情绪传播机制研究综述',
    disc: '新闻传播学',
    target: 'CSSCI',
    type: '文献综述',
    words: 12600,
    chapters: 4,
    refCount: 96,
    updatedAt: '10-17 09:31',
    sample: true,
    versions: [
      {
        id: 'p3v1',
        v: 1,
        date: '10-17 09:31',
        score: 88,
        mode: '初检',
        provenance: { kind: 'sample' },
        dims: makeDims(17, 18, 16, 15, 16, 18, 15),
        issues: copiesOf(sampleIssuesP3),
      },
    ],
  },
  {
    id: 'p4',
    title: '平台劳动中的算法控制与反抗',
    disc: '社会学',
    target: 'CSSCI',
    type: '质性研究',
    words: 0,
    chapters: 0,
    refCount: 0,
    updatedAt: '—',
    sample: true,
    versions: [],
  },
]);
