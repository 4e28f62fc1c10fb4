// What the paper detail page shows, computed from the paper on every display.
import {
  deriveRecheckVersion,
  isScored,
  isSimulated,
  latestVersion,
  openCount,
  openIssues,
  type Issue,
  type Paper,
  type PaperVersion,
  type Severity,
} from '../records';
import { versionDelta, wordsText } from './paperModel';
import { scoreFigure } from './scoreScope';

export type DetailTab = 'overview' | 'issues' | 'reports' | 'versions';
export type IssueFilter = 'all' | 'P0' | 'P1' | 'P2' | 'fixed' | 'ignored' | 'format';

/** The group the review service lists format findings under, shown as a filter of its own. */
export const formatGroup = '格式';

export interface DetailFacts {
  current: PaperVersion;
  previous?: PaperVersion;
  issues: readonly Issue[];
  open: readonly Issue[];
  openBySev: Record<Severity, number>;
  fixedCount: number;
  ignoredCount: number;
  /** 0 without a previous version; undefined when this version or the previous one has no score. */
  change: number | undefined;
  previousFixed: number;
  progressPct: number;
}

const countStatus = (issues: readonly Issue[], status: Issue['status']) =>
  issues.filter((issue) => issue.status === status).length;

/** Undefined for a paper without a review. */
export function detailFacts(paper: Paper): DetailFacts | undefined {
  const current = latestVersion(paper);
  if (!current) return undefined;
  const previous = paper.versions.length > 1 ? paper.versions[paper.versions.length - 2] : undefined;
  const issues = current.issues;
  const fixedCount = countStatus(issues, 'fixed');
  return {
    current,
    previous,
    issues,
    open: openIssues(current),
    openBySev: { P0: openCount(current, 'P0'), P1: openCount(current, 'P1'), P2: openCount(current, 'P2') },
    fixedCount,
    ignoredCount: countStatus(issues, 'ignored'),
    change: previous ? versionDelta(current, previous) : 0,
    previousFixed: previous ? countStatus(previous.issues, 'fixed') : 0,
    // Math.round rounds halves up, and the quotient of two whole numbers is exact at halves.
    progressPct: issues.length === 0 ? 0 : Math.round((fixedCount * 100) / issues.length),
  };
}

export function detailMeta(paper: Paper): string {
  return `${paper.disc} × ${paper.target} · ${paper.type} · ${wordsText(paper.words)} · ${paper.chapters} 章 · ${paper.refCount} 条文献 · 更新于 ${paper.updatedAt}`;
}

/** Always in stored order; "all" means the open issues of every severity. */
export function filterIssues(issues: readonly Issue[], filter: IssueFilter): readonly Issue[] {
  switch (filter) {
    case 'all':
      return issues.filter((issue) => issue.status === 'open');
    case 'fixed':
    case 'ignored':
      return issues.filter((issue) => issue.status === filter);
    case 'format':
      return issues.filter((issue) => issue.status === 'open' && issue.group === formatGroup);
    default:
      return issues.filter((issue) => issue.status === 'open' && issue.sev === filter);
  }
}

export interface FilterButton {
  filter: IssueFilter;
  label: string;
  count: number;
}

/** Counts come from the whole version, whatever filter is in force. */
export function filterButtons(facts: DetailFacts): FilterButton[] {
  const format = facts.open.filter((issue) => issue.group === formatGroup).length;
  return [
    { filter: 'all', label: '待改', count: facts.open.length },
    { filter: 'P0', label: 'P0', count: facts.openBySev.P0 },
    { filter: 'P1', label: 'P1', count: facts.openBySev.P1 },
    { filter: 'P2', label: 'P2', count: facts.openBySev.P2 },
    { filter: 'fixed', label: '已改', count: facts.fixedCount },
    { filter: 'ignored', label: '忽略', count: facts.ignoredCount },
    // Only a review that checked the format has this group.
    ...(format > 0 ? [{ filter: 'format' as const, label: formatGroup, count: format }] : []),
  ];
}

export function verdictBadge(facts: DetailFacts): { text: string; className: string } {
  if (facts.open.length === 0) return { text: '已达标', className: 'badge ok' };
  return { text: facts.current.score >= 70 ? '接近门槛' : '未达标', className: 'badge warn' };
}

export function progressNote(facts: DetailFacts): string {
  if (facts.open.length === 0) return '全部解决，可以导出最终报告';
  if (facts.fixedCount === 0 && facts.previousFixed > 0 && facts.previous) {
    return `本版剩余 ${facts.open.length} 条；上一版已解决 ${facts.previousFixed} 条，分数 ${scoreFigure(facts.previous)} → ${scoreFigure(facts.current)}`;
  }
  return '改完后上传修改稿复审，评审服务会重新评审全文';
}

/** Low dimensions point the user straight at the must-fix issues. */
export function dimensionLook(value: number): { low: boolean; color: string; filter: IssueFilter } {
  if (value < 13) return { low: true, color: 'var(--sev0)', filter: 'P0' };
  if (value < 15) return { low: false, color: 'var(--sev1)', filter: 'all' };
  return { low: false, color: '#101828', filter: 'all' };
}

/**
 * What the marks in the latest version suggest the score would be once the marked issues are really
 * fixed; undefined when nothing is marked fixed, or when the issues are a simulation's sample issues.
 */
export function marksEstimate(paper: Paper): { score: number; fixed: number } | undefined {
  const latest = latestVersion(paper);
  // Marks give no score to a paper nothing could be checked in.
  if (!latest || isSimulated(paper) || !isScored(latest)) return undefined;
  const fixed = latest.issues.filter((issue) => issue.status === 'fixed').length;
  if (fixed === 0) return undefined;
  return { score: deriveRecheckVersion(paper, latest).score, fixed };
}
