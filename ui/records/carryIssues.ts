// Carries a version's issues into the review of the revised document. A finding of
// the new review that is the same fault as an earlier issue continues that issue (its
// id and the user's "ignored" survive); an earlier issue the new review no longer
// finds was resolved by the revision; the rest are new.
//
// An issue's rule is told by its `clause`: the service fills it from the rule alone,
// while `title` carries the finding's own values ("正文引用的 [12] 在参考文献表中找不到").

import type { Issue } from './records';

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
  const out = new Uint32Array(Math.max(0, text.length - 1));
  let length = 0;
  let previous = -1;
  for (let i = 0; i < text.length; i++) {
    const c = text.codePointAt(i) ?? 0;
    if (c > 0xffff) i++;
    // Code points fit in 21 bits; a pair is hashed into 32 bits (collisions only ever raise a score slightly).
    if (previous >= 0) out[length++] = (Math.imul(previous, 0x9e3779b1) ^ c) >>> 0;
    previous = c;
  }
  return out.subarray(0, length).sort();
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
 * Only findings sharing a rule and chapter are ever compared, and only through the
 * bigrams they share.
 */
export function carryIssues(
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
  // A small group is cheaper to compare outright than to index.
  const pairs = olds.length * news.length > 64 ? similarPairs(oldGrams, newGrams) : comparedPairs(oldGrams, newGrams);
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

interface SimilarPair {
  readonly o: number;
  readonly n: number;
  readonly score: number;
}

/** Every pair of an old and a new quote whose Dice reaches the threshold, by merging each pair. */
function comparedPairs(oldGrams: Uint32Array[], newGrams: Uint32Array[]): SimilarPair[] {
  const pairs: SimilarPair[] = [];
  oldGrams.forEach((a, o) =>
    newGrams.forEach((b, n) => {
      const score = dice(a, b);
      if (score >= similarQuoteThreshold) pairs.push({ o, n, score });
    }),
  );
  return pairs;
}

/**
 * Every pair of an old and a new quote whose Dice reaches the threshold. The new quotes'
 * bigrams go into an inverted index, the k-th occurrence of a repeated bigram as an entry
 * of its own, so that the entries two quotes share are exactly what merging their sorted
 * bigrams would count. Each old quote then counts its shared bigrams with every new quote
 * in one pass over the postings of its entries: a large group of one rule in one chapter
 * costs the bigrams its quotes share, never a merge for every pair.
 */
function similarPairs(oldGrams: Uint32Array[], newGrams: Uint32Array[]): SimilarPair[] {
  // (bigram, occurrence) → entry id, in an open-addressed table: a Map hashes 32-bit keys as boxed
  // numbers, which costs more than all the counting below.
  let total = 0;
  for (const grams of newGrams) total += grams.length;
  const bits = Math.max(4, 32 - Math.clz32(2 * total));
  const slots = 1 << bits;
  const slotGram = new Uint32Array(slots);
  const slotOccurrence = new Int32Array(slots).fill(-1);
  const slotEntry = new Int32Array(slots);
  let entryCount = 0;
  const entriesOf = (grams: Uint32Array, add: boolean): Int32Array => {
    const out = new Int32Array(grams.length);
    let length = 0;
    let occurrence = 0;
    for (let i = 0; i < grams.length; i++) {
      const gram = grams[i];
      occurrence = i > 0 && gram === grams[i - 1] ? occurrence + 1 : 0;
      let slot = Math.imul(gram ^ Math.imul(occurrence, 0x85ebca6b), 0x9e3779b1) >>> (32 - bits);
      while (slotOccurrence[slot] >= 0 && (slotGram[slot] !== gram || slotOccurrence[slot] !== occurrence))
        slot = (slot + 1) & (slots - 1);
      if (slotOccurrence[slot] < 0) {
        if (!add) continue;
        slotGram[slot] = gram;
        slotOccurrence[slot] = occurrence;
        slotEntry[slot] = entryCount++;
      }
      out[length++] = slotEntry[slot];
    }
    return out.subarray(0, length);
  };

  const newEntries = newGrams.map((grams) => entriesOf(grams, true));
  // Postings in one flat array: those of entry e at start[e] … start[e + 1].
  const start = new Int32Array(entryCount + 1);
  for (const list of newEntries) for (let i = 0; i < list.length; i++) start[list[i] + 1]++;
  for (let e = 0; e < entryCount; e++) start[e + 1] += start[e];
  const postings = new Int32Array(start[entryCount]);
  const fill = start.slice(0, entryCount);
  for (let n = 0; n < newEntries.length; n++) {
    const list = newEntries[n];
    for (let i = 0; i < list.length; i++) postings[fill[list[i]]++] = n;
  }
  const newLength = Int32Array.from(newGrams, (grams) => grams.length);
  let longest = 0;
  for (const length of newLength) longest = Math.max(longest, length);

  const t = similarQuoteThreshold;
  const pairs: SimilarPair[] = [];
  const shared = new Int32Array(newGrams.length);
  // For the old quote at hand, the fewest shared bigrams with which a new quote of each length reaches
  // the threshold, found by the very division that scores a pair, so no rounding can tell them apart.
  const needed = new Int32Array(longest + 1);
  for (let o = 0; o < oldGrams.length; o++) {
    const length = oldGrams[o].length;
    const entries = entriesOf(oldGrams[o], false);
    if (entries.length === 0) continue;
    for (let i = 0; i < entries.length; i++) {
      const end = start[entries[i] + 1];
      for (let p = start[entries[i]]; p < end; p++) shared[postings[p]]++;
    }
    for (let other = 0; other <= longest; other++) {
      let count = Math.max(1, Math.floor((t * (length + other)) / 2) - 1);
      while ((2 * count) / (length + other) < t) count++;
      needed[other] = count;
    }
    for (let n = 0; n < shared.length; n++) {
      if (shared[n] >= needed[newLength[n]]) pairs.push({ o, n, score: (2 * shared[n]) / (length + newLength[n]) });
    }
    shared.fill(0);
  }
  return pairs;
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
