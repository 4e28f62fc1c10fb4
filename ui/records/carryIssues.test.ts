import { describe, expect, it } from 'vitest';
import { carryIssues, normaliseQuote, quoteSimilarity, similarQuoteThreshold } from './carryIssues';
import type { Issue, IssueStatus } from './records';
import { carryIssuesReference } from './testing/carryIssuesReference';

const longSentence = '学科包 新传-语言-11「单句不超过 60 字」';
const causal = '学科包 新传-推论-07「避免超出设计的因果断言」';

function issue(
  id: string,
  quote: string,
  { clause = longSentence, chapter = '第三章', status = 'open' as IssueStatus, paragraph = 1, advice = '拆句' } = {},
): Issue {
  return {
    id,
    sev: 'P1',
    title: '长句',
    chapter,
    source: '结构润色',
    quote,
    clause,
    advice,
    status,
    paragraph,
  };
}

const sentence =
  '本研究通过对 32 名短视频创作者的深度访谈，发现平台算法推荐机制在很大程度上决定了创作者的内容生产策略、发布节奏以及与粉丝互动的方式，并进一步影响其职业认同。';
const editedKeepingFault =
  '本研究通过对 32 位短视频创作者的半结构化访谈，发现平台算法推荐机制在很大程度上决定了创作者的内容生产策略、发布节奏与粉丝互动方式，并进而影响其职业认同。';
const otherSentence =
  '本研究进一步发现，创作者的职业认同与平台的流量分配规则之间存在紧密关联，这种关联在中小创作者身上尤为明显。';

interface Case {
  name: string;
  previous: Issue[];
  findings: Issue[];
  /** Id and status of each issue of the new version, in the findings' order. */
  issues: [string, IssueStatus, 'new'?][];
  resolved: string[];
}

describe('carryIssues', () => {
  it.each<Case>([
    {
      name: 'an unchanged sentence continues its issue',
      previous: [issue('a', sentence)],
      findings: [issue('long-1', sentence, { paragraph: 4 })],
      issues: [['a', 'open']],
      resolved: [],
    },
    {
      name: 'a sentence edited with its fault kept continues its issue',
      previous: [issue('a', sentence)],
      findings: [issue('long-1', editedKeepingFault)],
      issues: [['a', 'open']],
      resolved: [],
    },
    {
      name: 'a removed sentence is resolved, whatever the user marked',
      previous: [issue('a', sentence, { status: 'ignored' }), issue('b', otherSentence)],
      findings: [issue('long-1', otherSentence)],
      issues: [['b', 'open']],
      resolved: ['a'],
    },
    {
      name: 'the same rule in another paragraph is a new issue, not the removed one',
      previous: [issue('a', sentence)],
      findings: [issue('long-1', otherSentence, { paragraph: 9 })],
      issues: [['long-1', 'open', 'new']],
      resolved: ['a'],
    },
    {
      name: 'a change in the width of punctuation and spaces continues its issue',
      previous: [issue('a', '如图3所示，各组均值存在显著差异（p<0.05）。', { clause: causal })],
      findings: [issue('causal-1', '如图 3 所示,各组均值存在显著差异(p<0.05).', { clause: causal })],
      issues: [['a', 'open']],
      resolved: [],
    },
    {
      name: 'identical quotes in different chapters each continue the issue of their chapter',
      previous: [issue('a', sentence, { chapter: '第二章' }), issue('b', sentence, { chapter: '第四章' })],
      findings: [issue('long-1', sentence, { chapter: '第四章' }), issue('long-2', sentence, { chapter: '第二章' })],
      issues: [
        ['b', 'open'],
        ['a', 'open'],
      ],
      resolved: [],
    },
    {
      name: 'an ignored issue found again stays ignored',
      previous: [issue('a', sentence, { status: 'ignored' })],
      findings: [issue('long-1', editedKeepingFault)],
      issues: [['a', 'ignored']],
      resolved: [],
    },
    {
      name: 'an issue marked fixed but found again is open again',
      previous: [issue('a', sentence, { status: 'fixed' })],
      findings: [issue('long-1', sentence)],
      issues: [['a', 'open']],
      resolved: [],
    },
    {
      name: 'the same quote under another rule is a different issue',
      previous: [issue('a', sentence)],
      findings: [issue('causal-1', sentence, { clause: causal })],
      issues: [['causal-1', 'open', 'new']],
      resolved: ['a'],
    },
    {
      name: 'an edited sentence moved to another chapter is not matched by similarity',
      previous: [issue('a', sentence, { chapter: '第三章' })],
      findings: [issue('long-1', editedKeepingFault, { chapter: '第五章' })],
      issues: [['long-1', 'open', 'new']],
      resolved: ['a'],
    },
    {
      name: 'a new finding whose id an earlier issue already holds gets an id of its own',
      previous: [issue('long-1', sentence)],
      findings: [issue('long-1', otherSentence), issue('long-2', sentence)],
      issues: [
        ['long-1~2', 'open', 'new'],
        ['long-1', 'open'],
      ],
      resolved: [],
    },
  ])('$name', ({ previous, findings, issues, resolved }) => {
    const result = carryIssues(previous, findings);
    expect(result.issues.map((i) => (i.carried ? [i.id, i.status, i.carried] : [i.id, i.status]))).toEqual(issues);
    expect(result.resolved.map((i) => [i.id, i.status])).toEqual(resolved.map((id) => [id, 'fixed']));
    const added = issues.filter((i) => i[2] === 'new').length;
    expect(result.counts).toEqual({ resolved: resolved.length, remaining: issues.length - added, added });
  });

  it('takes the quote, location and advice of the new finding for a continued issue', () => {
    const [carried] = carryIssues(
      [issue('a', sentence, { paragraph: 3, advice: '旧建议' })],
      [issue('long-1', editedKeepingFault, { paragraph: 5, advice: '新建议' })],
    ).issues;
    expect(carried).toMatchObject({ id: 'a', quote: editedKeepingFault, paragraph: 5, advice: '新建议' });
  });

  it('drops the new mark of an issue that was new in the earlier version', () => {
    const [carried] = carryIssues([{ ...issue('a', sentence), carried: 'new' }], [issue('long-1', sentence)]).issues;
    expect(carried.carried).toBeUndefined();
  });

  it('pairs each edited sentence with its closest earlier one, not the first it meets', () => {
    const first = '数据表明，使用时长越长的用户，其政治信任水平越低，这说明社交媒体使用降低了政治信任。';
    const second = '数据表明，使用时长越长的用户，其公共参与水平越高，这说明社交媒体使用提升了公共参与。';
    const result = carryIssues(
      [issue('a', first, { clause: causal }), issue('b', second, { clause: causal })],
      [issue('c1', second.replace('数据表明', '数据显示'), { clause: causal })],
    );
    expect(result.issues.map((i) => i.id)).toEqual(['b']);
    expect(result.resolved.map((i) => i.id)).toEqual(['a']);
  });

  it('pairs every edited sentence of a large group of one rule and chapter, where only likely pairs are compared', () => {
    const sentences = [
      sentence,
      otherSentence,
      '数据表明，使用时长越长的用户，其政治信任水平越低，这说明社交媒体使用降低了政治信任。',
      '由于样本量较小且集中于东部沿海城市，研究结论可以推广到全国范围的青年群体。',
      '本文认为，平台劳动者的主体性并未完全被算法所吞噬，而是在日常实践中不断进行协商与抵抗。',
      '在理论层面，本研究将媒介化理论与劳动过程理论相结合，构建了一个解释平台劳动控制的分析框架。',
      '访谈资料经过三级编码后形成了十二个范畴，其中“流量焦虑”与“算法想象”是出现频次最高的两个范畴。',
      '问卷共设置 36 个题项，采用李克特五级量表测量，各分量表的克朗巴哈系数均在 0.8 以上。',
      '回归分析结果显示，平台依赖程度对创作者的职业倦怠具有显著的正向预测作用，且该作用在女性群体中更强。',
      '已有研究多从政治经济学视角批判平台资本对劳动者的剥削，却较少关注劳动者自身的意义建构过程。',
    ];
    const previous = sentences.map((q, i) => issue(`old-${i}`, q));
    // Each sentence loses its last clause mark and gets one word changed: the fault stays.
    const findings = [...sentences]
      .reverse()
      .map((q, i) => issue(`new-${i}`, q.replace(/。$/u, '').replace('的', '之')));
    const result = carryIssues(previous, findings);
    expect(result.issues.map((i) => i.id)).toEqual(sentences.map((_, i) => `old-${i}`).reverse());
    expect(result.counts).toEqual({ resolved: 0, remaining: sentences.length, added: 0 });
  });

  it('writes the counts into the note', () => {
    const result = carryIssues(
      [issue('a', sentence), issue('b', otherSentence)],
      [issue('long-1', sentence), issue('long-2', '另一个全新的过长句子，与前文毫无关系。', { chapter: '第一章' })],
    );
    expect(result.note).toBe('本轮解决 1 条，仍有 1 条，新增 1 条');
  });
});

describe('quote similarity', () => {
  it('normalises whitespace and the width of punctuation, letters and digits', () => {
    expect(normaliseQuote('如图３所示，差异（ｐ＜0.05）。 “显著”')).toBe(
      normaliseQuote('如图 3 所示,差异(p<0.05). "显著"'),
    );
  });

  it.each([
    ['算法推荐导致了用户信息茧房的形成。', '算法推荐直接导致了用户信息茧房的形成。'],
    [
      '由于样本量较小且集中于东部沿海城市，研究结论可以推广到全国范围的青年群体。',
      '虽然样本集中于东部沿海城市，但研究结论可以推广到全国青年群体。',
    ],
  ])('keeps an edited sentence above the threshold: %s', (a, b) => {
    expect(quoteSimilarity(a, b)).toBeGreaterThanOrEqual(similarQuoteThreshold);
  });

  it.each([
    ['算法推荐导致了用户信息茧房的形成。', '算法推荐导致了平台劳动的不稳定化。'],
    ['数据表明，使用时长越长的用户，其政治信任水平越低。', '数据表明，受教育程度越高的用户，其新闻消费越多元。'],
    ['社交媒体使用降低了政治信任。', '社交媒体使用提升了公共参与。'],
  ])('keeps two sentences sharing a frame below the threshold: %s', (a, b) => {
    expect(quoteSimilarity(a, b)).toBeLessThan(similarQuoteThreshold);
  });
});

describe('carryIssues against the pairwise matcher it replaces', () => {
  /** A fixed pseudo-random sequence, so a failing input can be told again. */
  function sequence(seed: number) {
    let state = seed;
    return (n: number) => {
      state = (Math.imul(state, 1103515245) + 12345) >>> 0;
      return (state >>> 16) % n;
    };
  }

  /**
   * Versions drawn from a few characters, rules and chapters, so that quotes repeat bigrams, tie in
   * score, match exactly, sit near the threshold and crowd into one group far beyond the size where
   * the indexed matcher takes over from comparing outright.
   */
  function versions(seed: number, size: number, alphabet: string, groups: number) {
    const next = sequence(seed);
    const chars = Array.from(alphabet);
    const quote = () => Array.from({ length: next(24) }, () => chars[next(chars.length)]).join('');
    const revise = (q: string) => {
      const roll = next(4);
      if (roll === 0) return q;
      if (roll === 1) return quote();
      const out = Array.from(q);
      for (let k = next(4); k > 0 && out.length > 0; k--) out.splice(next(out.length), 1, chars[next(chars.length)]);
      return next(2) === 0 ? ` ${out.join('')}。` : out.join('');
    };
    const where = () => ({ clause: `规则-${next(groups)}`, chapter: `第${next(2) + 1}章` });
    const statuses: IssueStatus[] = ['open', 'ignored', 'fixed'];
    const previous = Array.from({ length: size }, (_, i) =>
      issue(`i${next(size)}-${i % 3}`, quote(), { ...where(), status: statuses[next(3)] }),
    );
    const findings = [
      ...previous.map((p, i) => issue(`f${i}`, revise(p.quote), next(3) === 0 ? where() : p)),
      ...Array.from({ length: next(size) }, (_, i) => issue(`i${i}-0`, quote(), where())),
    ].sort(() => next(3) - 1);
    return { previous, findings };
  }

  it.each([
    ['thesis-like sentences over several rules', '研究平台算法用户视频创作者传播媒介机制影响数据样本，。', 6],
    ['two characters, so quotes are runs of repeated bigrams', '的了', 2],
    ['one rule and one chapter crowded with near-identical quotes', '数据表明越高', 1],
    ['letters and full-width forms that normalise together', 'aAａ１1 （(', 3],
  ])('carries the same issues for %s', (_, alphabet, groups) => {
    for (let seed = 1; seed <= 40; seed++) {
      const { previous, findings } = versions(seed, 10 + (seed % 7) * 40, alphabet, groups);
      const reserved = ['i0-0', 'f1'];
      expect(carryIssues(previous, findings, reserved)).toEqual(carryIssuesReference(previous, findings, reserved));
    }
  });
});
