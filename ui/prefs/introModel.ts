// Rule counts of the worked assembly on the introduction page and the figures derived from them.

export interface DisciplineCounts {
  kb: number;
  experts: number;
  review: number;
  norm: number;
}

export interface TargetScale {
  f: number;
  note: string;
}

export interface TypeSkeleton {
  t: number;
}

export const ruleCatalog: {
  disc: Readonly<Record<string, DisciplineCounts>>;
  target: Readonly<Record<string, TargetScale>>;
  type: Readonly<Record<string, TypeSkeleton>>;
} = {
  disc: { xw: { kb: 6840, experts: 1240, review: 2310, norm: 1180 } },
  target: { cssci: { f: 1, note: '来源期刊 583 种' } },
  type: { survey: { t: 460 } },
};

export interface AssemblyFigures {
  kb: string;
  experts: string;
  review: string;
  norm: string;
  skeleton: string;
  factor: string;
  total: string;
  note: string;
}

/**
 * Rounds to tens with halves upward. The value is first cut to 12 significant digits so that binary
 * noise in a scaled count (100 × 1.15 = 114.99999999999999) does not turn a decimal half into a round-down.
 */
export function roundToTens(value: number): number {
  return Math.floor(Number((value / 10).toPrecision(12)) + 0.5) * 10;
}

export function groupDigits(n: number): string {
  return n.toLocaleString('zh-CN');
}

export function assemblyFigures(d: DisciplineCounts, g: TargetScale, y: TypeSkeleton): AssemblyFigures {
  const review = roundToTens(d.review * g.f);
  const norm = roundToTens(d.norm * g.f);
  return {
    kb: groupDigits(d.kb),
    experts: groupDigits(d.experts),
    review: groupDigits(review),
    norm: groupDigits(norm),
    skeleton: String(y.t),
    factor: g.f.toFixed(2),
    total: groupDigits(d.kb + review + norm + y.t),
    note: g.note,
  };
}
