// The version a quick re-review estimates from the user's marks: fixed issues earn
// points by severity, the score rises by them up to a ceiling, the same points lift
// the weakest dimensions one at a time, and the issues still open or ignored move on.
// A score already above the ceiling (a service result can be) is kept: marking an
// issue fixed must never cost the paper points.

import { isScored } from './assessment';
import type { Issue, Paper, PaperVersion, ScoreDimension } from './records';

const scoreCeiling = 95;
const scoreMaximum = 100;
const dimensionCeiling = 20;

function pointsFor(issue: Issue): number {
  if (issue.sev === 'P0') return 3;
  if (issue.sev === 'P1') return 2;
  return 1;
}

/**
 * Builds new dimension records (the latest version's, and the shared defaults, must
 * stay as they are). The weakest dimension rises first, the first in list order on
 * a tie; points left once every dimension stands at the ceiling are dropped.
 */
function spreadPoints(dims: readonly ScoreDimension[], points: number): ScoreDimension[] {
  // A dimension nothing could assess stays unassessed: marks on other issues say nothing about it.
  const next = dims.map((dim) => (dim.assessed === false ? { ...dim } : { name: dim.name, value: dim.value }));
  const scored = next.filter((dim) => dim.assessed !== false);
  for (let left = points; left > 0 && scored.length > 0; left--) {
    const weakest = scored.reduce((min, dim) => (dim.value < min.value ? dim : min));
    if (weakest.value >= dimensionCeiling) break;
    // A fractional sub-score from the service must not be lifted past the ceiling.
    weakest.value = Math.min(dimensionCeiling, weakest.value + 1);
  }
  return next;
}

/** The next version of a paper, derived from its latest version at the moment the re-review completes. */
export function deriveRecheckVersion(paper: Paper, latest: PaperVersion): PaperVersion {
  const fixed = latest.issues.filter((issue) => issue.status === 'fixed');
  const open = latest.issues.filter((issue) => issue.status === 'open');
  // Ignored issues stay in view, still ignored, so the user's choice is not undone by the next version.
  const carried = latest.issues.filter((issue) => issue.status !== 'fixed');
  const points = fixed.reduce((sum, issue) => sum + pointsFor(issue), 0);
  const v = paper.versions.length + 1;
  return {
    id: `${paper.id}v${v}`,
    v,
    date: '刚刚',
    // Marks cannot give a score to a paper nothing could be checked in.
    score: isScored(latest)
      ? Math.min(scoreMaximum, Math.max(latest.score, Math.min(scoreCeiling, latest.score + points)))
      : latest.score,
    dims: spreadPoints(latest.dims, points),
    issues: carried,
    mode: '复审',
    note: `本轮修复 ${fixed.length} 条，剩余 ${open.length} 条待改`,
    // Derived from the user's own marks, not from reading the document again.
    provenance: { kind: 'estimate' },
    // The same document, read again only through the marks: its paragraphs and file stay with it.
    ...(latest.paragraphs ? { paragraphs: latest.paragraphs } : {}),
    ...(latest.docx ? { docx: latest.docx } : {}),
  };
}
