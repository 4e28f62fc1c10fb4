// Everything the workbench shows, derived from the library and the running task.
// The page draws this model and nothing else, so the counts follow every change.

import {
  formatNumber,
  formatPercent,
  formatSigned,
  hasOwnPapers,
  isSimulated,
  latestVersion,
  openCount,
  openIssues,
  scoreOf,
  type Paper,
} from '../records';
import type { ReviewTask } from '../records/task';

export interface ContinueBanner {
  paperId: string;
  title: string;
  /** Undefined for a paper nothing could be checked in. */
  score: number | undefined;
  open: number;
  p0: number;
  updatedAt: string;
  /** Dash offset of the score ring's arc, so that the arc covers score per cent of the circle. */
  ringOffset: number;
}

export type Tone = 'normal' | 'sev0' | 'up' | 'down';

export interface KeyFigure {
  label: string;
  labelTone: Tone;
  value: string;
  valueTone: Tone;
  unit?: string;
  detail: string;
}

export interface TodoRow {
  paperId: string;
  title: string;
  meta: string;
  p0: number;
  open: number;
  score: number | undefined;
}

export interface RecentRow {
  paperId: string;
  title: string;
  meta: string;
  /** Absent for a simulated result, or a version nothing could be checked in: neither is a score of the paper. */
  score?: number;
  /** "示例" or "模拟结果": a row that is not a review of the user's own work. */
  mark?: string;
}

export interface TaskCard {
  /** Set when the review ended without a result: the card then offers a retry instead of progress. */
  error?: string;
  heading: string;
  badge: string;
  /** CSS width of the progress bar. */
  barWidth: string;
  phase: string;
  /** The service's remaining time when it gave an estimate, and that the user may go on meanwhile. */
  remainLine: string;
}

export interface WorkbenchModel {
  headLine: string;
  banner?: ContinueBanner;
  figures: [KeyFigure, KeyFigure, KeyFigure];
  task?: TaskCard;
  todo: TodoRow[];
  recent: RecentRow[];
}

/** A score as a bare figure: "—" where there is none. */
export function figureText(score: number | undefined): string {
  return score === undefined ? '—' : formatNumber(score);
}

/** "72 分", or "未评分" where there is none. */
export function scoreWithUnit(score: number | undefined): string {
  return score === undefined ? '未评分' : `${formatNumber(score)} 分`;
}

export const ringRadius = 28;
export const ringCircumference = 2 * Math.PI * ringRadius;
const recentLimit = 4;

function isReviewed(paper: Paper): boolean {
  return latestVersion(paper) !== undefined;
}

function needsFixing(paper: Paper): boolean {
  return openIssues(latestVersion(paper)).length > 0;
}

function openP0(paper: Paper): number {
  return openCount(latestVersion(paper), 'P0');
}

/**
 * The latest score minus the first one there was; a paper with one scored version, or whose latest
 * version has no score, adds nothing: a version nothing could be checked in is not a score of 0.
 */
function gainOf(paper: Paper): number {
  const scored = paper.versions.filter((version) => scoreOf(version) !== undefined);
  const first = scored[0];
  const latest = scored.at(-1);
  return first && latest && latest === latestVersion(paper) && scored.length > 1 ? latest.score - first.score : 0;
}

/** The paper to fix with the most open P0 issues; the earlier one in the list on a tie. */
function paperToContinue(toFix: readonly Paper[]): Paper | undefined {
  return toFix.reduce<Paper | undefined>(
    (best, paper) => (!best || openP0(paper) > openP0(best) ? paper : best),
    undefined,
  );
}

function bannerFor(paper: Paper): ContinueBanner {
  const latest = latestVersion(paper)!;
  return {
    paperId: paper.id,
    title: paper.title,
    score: scoreOf(latest),
    open: openIssues(latest).length,
    p0: openP0(paper),
    updatedAt: paper.sample ? '示例论文' : paper.updatedAt,
    // No score draws no arc.
    ringOffset: ringCircumference * (1 - (scoreOf(latest) ?? 0) / 100),
  };
}

function figuresFor(toFix: number, openTotal: number, p0Total: number, gain: number): WorkbenchModel['figures'] {
  return [
    {
      label: '▤ 待改论文',
      labelTone: 'normal',
      value: String(toFix),
      valueTone: 'normal',
      unit: '篇',
      detail: `共 ${openTotal} 条待办`,
    },
    {
      label: '● P0 必须改',
      labelTone: 'sev0',
      value: String(p0Total),
      valueTone: p0Total !== 0 ? 'sev0' : 'normal',
      unit: '条',
      detail: '影响能否达标的硬伤',
    },
    {
      label: '↗ 本周提分',
      labelTone: 'normal',
      value: formatSigned(gain),
      valueTone: Number(formatSigned(gain)) >= 0 ? 'up' : 'down',
      detail: '改后复审对比',
    },
  ];
}

function taskCardFor(task: ReviewTask): TaskCard {
  if (task.error !== undefined) {
    return {
      error: task.error,
      heading: `✕ 评审失败：${task.title}`,
      badge: '失败',
      barWidth: '0%',
      phase: task.error,
      remainLine: '没有生成结果，可以重试',
    };
  }
  return {
    heading: `◔ ${task.kind === 'initial' ? '正在检测' : '正在复审'}：${task.title}`,
    badge: formatPercent(task.pct),
    barWidth: `${task.pct}%`,
    phase: task.phase,
    remainLine: task.remain ? `剩余约 ${task.remain} · 可继续做别的事` : '可继续做别的事',
  };
}

export function deriveWorkbench(library: readonly Paper[], task: ReviewTask | null | undefined): WorkbenchModel {
  // Once the user has a paper of their own, the samples no longer count towards their work.
  const showsSamples = !hasOwnPapers(library) && library.length > 0;
  const papers = showsSamples ? library : library.filter((paper) => !paper.sample);
  // A simulated result is no review of the paper: it counts in no figure and offers nothing to continue.
  const reviewed = papers.filter((paper) => isReviewed(paper) && !isSimulated(paper));
  const toFix = reviewed.filter(needsFixing);
  const openTotal = reviewed.reduce((sum, paper) => sum + openIssues(latestVersion(paper)).length, 0);
  const p0Total = reviewed.reduce((sum, paper) => sum + openP0(paper), 0);
  const gain = reviewed.reduce((sum, paper) => sum + gainOf(paper), 0);
  const next = paperToContinue(toFix);

  return {
    headLine: `${showsSamples ? '示例论文：' : '你有 '}${toFix.length} 篇论文待改，其中 ${p0Total} 条 P0 必须处理。`,
    banner: next && bannerFor(next),
    figures: figuresFor(toFix.length, openTotal, p0Total, gain),
    task: task ? taskCardFor(task) : undefined,
    todo: toFix.map((paper) => {
      const latest = latestVersion(paper)!;
      return {
        paperId: paper.id,
        title: paper.title,
        meta: `${paper.disc} · ${latest.mode} · ${paper.sample ? '示例' : latest.date}`,
        p0: openP0(paper),
        open: openIssues(latest).length,
        score: scoreOf(latest),
      };
    }),
    recent: papers
      .filter(isReviewed)
      .slice(0, recentLimit)
      .map((paper): RecentRow => {
        const mark = paper.sample ? '示例' : isSimulated(paper) ? '模拟结果' : undefined;
        // The samples' times are made up: a sample row shows only its mark.
        return {
          paperId: paper.id,
          title: paper.title,
          meta: paper.sample ? `v${paper.versions.length}` : `${paper.updatedAt} · v${paper.versions.length}`,
          ...(isSimulated(paper) ? {} : { score: scoreOf(latestVersion(paper)!) }),
          ...(mark ? { mark } : {}),
        };
      }),
  };
}
