/**
 * Carrying issues across versions at size: 2,000 earlier issues against 2,000 findings of the revised
 * document. Prints the median matching time, beside that of the earlier pairwise matcher, for a typical
 * revision (most sentences unchanged, some edited, some removed or new, over 20 rules and 8 chapters); for
 * every finding of one rule in one chapter with every sentence edited, the case where most pairs would be
 * compared; for every issue under a rule of its own; and for one rule in one chapter where every sentence was
 * replaced, so nothing matches. Asserts nothing.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/carryIssues.bench.ts
 */
import { it } from 'vitest';
import { carryIssues } from '../records/carryIssues';
import { carryIssuesReference } from '../records/testing/carryIssuesReference';
import type { Issue } from '../records/records';

const COUNT = 2000;
const RUNS = 9;

// Two-character words from the common characters of thesis prose.
const characters =
  '研究平台算法用户视频创作者传播媒介机制影响数据样本访谈信任参与结构实践逻辑社会文化劳动认同治理公共' +
  '理论框架方法分析发现表明显著差异变量模型假设检验结果讨论意义价值问题政策网络新闻舆论情感身份关系' +
  '群体个体行为动机态度效果因素条件过程路径空间时间历史制度资本权力话语技术产业经济市场消费生产流量';
const words = Array.from(
  { length: 400 },
  (_, i) => characters[(i * 7) % characters.length] + characters[(i * 13 + 5) % characters.length],
);

/** A fixed pseudo-random sequence, so every run measures the same data. */
function sequence(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    // The low bits of this generator repeat quickly; the high ones do not.
    return (state >>> 16) % n;
  };
}

function sentence(next: (n: number) => number): string {
  const parts = Array.from({ length: 12 + next(16) }, () => words[next(words.length)]);
  return `${parts.join('')}，${parts.slice(0, 4).reverse().join('的')}。`;
}

/** Rewrites one word and drops another: the edit a student makes when the fault stays. */
function edit(quote: string, next: (n: number) => number): string {
  const chars = Array.from(quote);
  const at = next(chars.length - 4);
  chars.splice(at, 2, ...words[next(words.length)]);
  chars.splice(next(chars.length - 2), 2);
  return chars.join('');
}

function issue(id: string, quote: string, rule: number, chapter: number): Issue {
  return {
    id,
    sev: 'P1',
    title: '长句',
    chapter: `第${chapter + 1}章`,
    source: '结构润色',
    quote,
    clause: `规则-${rule}`,
    advice: '拆句',
    status: 'open',
  };
}

function versions(rules: number, chapters: number, unchanged: number, edited: number) {
  const next = sequence(7);
  const previous: Issue[] = [];
  const findings: Issue[] = [];
  for (let i = 0; i < COUNT; i++) {
    // No rule count: every issue under a rule of its own.
    const rule = rules === 0 ? i : next(rules);
    const chapter = next(chapters);
    const quote = sentence(next);
    previous.push(issue(`r${rule}-${i}`, quote, rule, chapter));
    const roll = next(100);
    const revised = roll < unchanged ? quote : roll < unchanged + edited ? edit(quote, next) : sentence(next);
    findings.push(issue(`r${rule}-${i}`, revised, rule, chapter));
  }
  return { previous, findings };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

type Matcher = typeof carryIssues;

function time(match: Matcher, previous: Issue[], findings: Issue[]) {
  const times: number[] = [];
  let counts = match(previous, findings).counts;
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    counts = match(previous, findings).counts;
    times.push(performance.now() - start);
  }
  return { ms: median(times), counts };
}

function measure(label: string, { previous, findings }: { previous: Issue[]; findings: Issue[] }) {
  const { ms, counts } = time(carryIssues, previous, findings);
  const before = time(carryIssuesReference, previous, findings);
  console.log(
    `${label}: ${ms.toFixed(1)} ms median of ${RUNS} (pairwise matcher ${before.ms.toFixed(1)} ms) ` +
      `(resolved ${counts.resolved}, remaining ${counts.remaining}, new ${counts.added})`,
  );
}

it('matches 2,000 earlier issues against 2,000 findings', () => {
  measure('typical revision, 20 rules × 8 chapters, 70% unchanged, 15% edited', versions(20, 8, 70, 15));
  measure('all in one rule and one chapter, every sentence edited', versions(1, 1, 0, 100));
  measure('all distinct, every issue under a rule of its own, 15% edited', versions(0, 8, 70, 15));
  measure('none matching, one rule and one chapter, every sentence replaced', versions(1, 1, 0, 0));
});
