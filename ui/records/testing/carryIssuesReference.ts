// The earlier matcher of issues across versions, kept unchanged as the reference the
// indexed one in ../carryIssues.ts must agree with on every input: it compares only
// pairs that share a rare bigram and merges their sorted bigrams one pair at a time.

import type { Issue } from '../records';

/**
 * The bigram Dice similarity from which an edited quote still counts as the same
 * sentence. Edits of thesis sentences that keep the fault (words swapped, a clause
 * reworded or dropped, a figure corrected) scored 0.72 to 0.92; different sentences
 * of one chapter that share its frame ("数据表明，……越……") scored up to 0.39. The
 * threshold sits in the gap, nearer the low side, since a short sentence loses more
 * of its bigrams to one edit.
 */
export const similarQuoteThreshold = 0.55;

export interface CarriedIssues {
  /** The new version's issues in the new review's order: carried ones under their old id, new ones marked. */
  readonly issues: Issue[];
  /** The earlier issues the new review did not find again, now "fixed". */
  readonly resolved: Issue[];
  readonly counts: { readonly resolved: number; readonly remaining: number; readonly added: number };
  readonly note: string;
}

/** Whitespace dropped; full-width letters, digits and punctuation brought to their half-width forms. */
export function normaliseQuote(quote: string): string {
  return quote
    .normalize('NFKC')
    .replace(/\s+/gu, '')
    .replace(/。/gu, '.')
    .replace(/[“”]/gu, '"')
    .replace(/[‘’]/gu, "'");
}

/** Character bigrams as sorted numbers, so two quotes compare by one merge. */
function bigrams(text: string): Uint32Array {
  const chars = Array.from(text, (c) => c.codePointAt(0) ?? 0);
  const out = new Uint32Array(Math.max(0, chars.length - 1));
  // Code points fit in 21 bits; a pair is hashed into 32 bits (collisions only ever raise a score slightly).
  for (let i = 1; i < chars.length; i++) out[i - 1] = (Math.imul(chars[i - 1], 0x9e3779b1) ^ chars[i]) >>> 0;
  return out.sort();
}

function dice(a: Uint32Array, b: Uint32Array): number {
  if (a.length === 0 || b.length === 0) return 0;
  let i = 0;
  let j = 0;
  let shared = 0;
  while (i < a.length && j < b.length) {
    if (a[i] === b[j]) {
      shared++;
      i++;
      j++;
    } else if (a[i] < b[j]) i++;
    else j++;
  }
  return (2 * shared) / (a.length + b.length);
}

/** Bigram Dice similarity of two quotes after normalising them. */
export function quoteSimilarity(a: string, b: string): number {
  return dice(bigrams(normaliseQuote(a)), bigrams(normaliseQuote(b)));
}

const key = (...parts: string[]) => parts.join('\u0000');

function groupBy<T>(items: readonly T[], keyOf: (item: T) => string): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const k = keyOf(item);
    const group = groups.get(k);
    if (group) group.push(item);
    else groups.set(k, [item]);
  }
  return groups;
}

interface Entry {
  readonly index: number;
  readonly issue: Issue;
  readonly quote: string;
}

/**
 * Matches the earlier version's issues against the findings of the revised document.
 * Exact quotes (same rule, same normalised quote) pair first, in the same chapter
 * before any chapter, so a sentence moved elsewhere still counts as the same; then
 * edited quotes pair by similarity within the same rule and chapter, best pairs first.
 * Only findings sharing a rule and chapter are ever compared pairwise.
 */
export function carryIssuesReference(
  previous: readonly Issue[],
  findings: readonly Issue[],
  /** Ids a new finding must not take: those of every earlier version, so ids never mean two issues. */
  reserved: Iterable<string> = [],
): CarriedIssues {
  const prev: Entry[] = previous.map((issue, index) => ({ index, issue, quote: normaliseQuote(issue.quote) }));
  const next: Entry[] = findings.map((issue, index) => ({ index, issue, quote: normaliseQuote(issue.quote) }));
  const matchOf = new Map<number, Entry>(); // finding index → earlier issue
  const matchedPrev = new Set<number>();

  const pairExact = (keyOf: (e: Entry) => string) => {
    const open = groupBy(
      next.filter((e) => !matchOf.has(e.index)),
      keyOf,
    );
    for (const p of prev) {
      if (matchedPrev.has(p.index)) continue;
      const candidate = open.get(keyOf(p))?.shift();
      if (!candidate) continue;
      matchOf.set(candidate.index, p);
      matchedPrev.add(p.index);
    }
  };
  pairExact((e) => key(e.issue.clause, e.issue.chapter, e.quote));
  pairExact((e) => key(e.issue.clause, e.quote));

  const sameRuleAndChapter = (e: Entry) => key(e.issue.clause, e.issue.chapter);
  const waiting = groupBy(
    next.filter((e) => !matchOf.has(e.index)),
    sameRuleAndChapter,
  );
  const unmatched = groupBy(
    prev.filter((e) => !matchedPrev.has(e.index)),
    sameRuleAndChapter,
  );
  for (const [k, olds] of unmatched) {
    const news = waiting.get(k);
    if (news) pairSimilar(olds, news, matchOf, matchedPrev);
  }

  const taken = new Set([...reserved, ...Array.from(matchOf.values(), (p) => p.issue.id)]);
  let added = 0;
  const issues = next.map(({ index, issue }): Issue => {
    const old = matchOf.get(index);
    const finding = withoutMark(issue);
    if (old) return { ...finding, id: old.issue.id, status: old.issue.status === 'ignored' ? 'ignored' : 'open' };
    added++;
    return { ...finding, id: freeId(issue.id, taken), status: 'open', carried: 'new' };
  });
  const resolved = prev
    .filter((p) => !matchedPrev.has(p.index))
    .map(({ issue }): Issue => ({ ...withoutMark(issue), status: 'fixed' }));
  const counts = { resolved: resolved.length, remaining: matchedPrev.size, added };
  return {
    issues,
    resolved,
    counts,
    note: `本轮解决 ${counts.resolved} 条，仍有 ${counts.remaining} 条，新增 ${counts.added} 条`,
  };
}

/** Pairs edited quotes within one rule and chapter, the most similar pair first. */
function pairSimilar(olds: Entry[], news: Entry[], matchOf: Map<number, Entry>, matchedPrev: Set<number>) {
  const oldGrams = olds.map((e) => bigrams(e.quote));
  const newGrams = news.map((e) => bigrams(e.quote));
  const pairs: { o: number; n: number; score: number }[] = [];
  // A small group is cheaper to compare outright than to index.
  const candidates =
    olds.length * news.length > 64 ? candidatePairs(oldGrams, newGrams) : olds.map(() => news.map((_, n) => n));
  for (let o = 0; o < olds.length; o++) {
    const a = oldGrams[o];
    for (const n of candidates[o]) {
      const b = newGrams[n];
      // Dice can reach at most 2·min/(sum): lengths too far apart cannot pass, skip the merge.
      if ((2 * Math.min(a.length, b.length)) / (a.length + b.length) < similarQuoteThreshold) continue;
      const score = dice(a, b);
      if (score >= similarQuoteThreshold) pairs.push({ o, n, score });
    }
  }
  // Ties keep document order, so the result does not depend on the sort's stability assumptions.
  pairs.sort((x, y) => y.score - x.score || x.o - y.o || x.n - y.n);
  const usedNew = new Set<number>();
  for (const { o, n } of pairs) {
    if (matchedPrev.has(olds[o].index) || usedNew.has(n)) continue;
    usedNew.add(n);
    matchedPrev.add(olds[o].index);
    matchOf.set(news[n].index, olds[o]);
  }
}

/** A repeated bigram becomes distinct elements (its first, second, … occurrence), so sets count like the multisets. */
function elements(grams: Uint32Array): number[] {
  const out: number[] = [];
  for (let i = 0; i < grams.length; i++) {
    let k = 0;
    while (i - k - 1 >= 0 && grams[i - k - 1] === grams[i]) k++;
    out.push((grams[i] + Math.imul(k, 0x85ebca6b)) >>> 0);
  }
  return out;
}

/**
 * Which new quotes each old quote can reach the threshold with. Two quotes whose
 * Dice reaches t share at least t·|a|/(2−t) bigrams, so, with every quote's bigrams
 * ordered rarest first, they share one within the first |a| − that + 1: only quotes
 * sharing such a rare bigram are compared, which keeps a large group of one rule in
 * one chapter from comparing every pair.
 */
function candidatePairs(oldGrams: Uint32Array[], newGrams: Uint32Array[]): Iterable<number>[] {
  const oldElements = oldGrams.map(elements);
  const newElements = newGrams.map(elements);
  const frequency = new Map<number, number>();
  for (const list of [...oldElements, ...newElements])
    for (const e of list) frequency.set(e, (frequency.get(e) ?? 0) + 1);
  const t = similarQuoteThreshold;
  const prefix = (list: number[]) => {
    const sorted = [...list].sort((x, y) => frequency.get(x)! - frequency.get(y)! || x - y);
    return sorted.slice(0, list.length - Math.ceil((t * list.length) / (2 - t)) + 1);
  };
  const postings = new Map<number, number[]>();
  newElements.forEach((list, n) => {
    for (const e of prefix(list)) {
      const posting = postings.get(e);
      if (posting) posting.push(n);
      else postings.set(e, [n]);
    }
  });
  return oldElements.map((list) => {
    const reach = new Set<number>();
    for (const e of prefix(list)) for (const n of postings.get(e) ?? []) reach.add(n);
    return reach;
  });
}

/** The "new" mark belongs to the version that first found the issue. */
function withoutMark(issue: Issue): Issue {
  if (issue.carried === undefined) return issue;
  const copy = { ...issue };
  delete copy.carried;
  return copy;
}

/** A new finding may reuse an id the service also gave an earlier issue; ids stay unique within the version. */
function freeId(id: string, taken: Set<string>): string {
  let candidate = id;
  for (let k = 2; taken.has(candidate); k++) candidate = `${id}~${k}`;
  taken.add(candidate);
  return candidate;
}
