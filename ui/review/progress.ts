// Progress texts shared by the local simulation and the remote review: the phase
// label for a percentage and the remaining time of a nominal nine-minute review.

const phaseLabels = ['解析文档结构', '比对学科知识库', '结构诊断与评分', '语言与论证润色', '参考文献核验'] as const;

const nominalMinutes = 9;

export function phaseForProgress(pct: number): string {
  // A wall clock set back during a task yields a negative percentage; it still reads as the first phase.
  const position = Math.max(0, Math.min(4, Math.floor(pct / 20)));
  return phaseLabels[position];
}

/** "{m} 分钟", m = max(1, (100 − pct) ÷ 100 × 9 rounded half up). */
export function remainingForProgress(pct: number): string {
  // Multiplying before dividing keeps whole-number halves exact (50 % → 4.5 → 5).
  const minutes = Math.max(1, Math.round(((100 - pct) * nominalMinutes) / 100));
  return `${minutes} 分钟`;
}
