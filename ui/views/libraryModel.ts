// What the library page shows, computed from the library alone.
import {
  changeCounts,
  changeFromPrevious,
  classifyPaper,
  isSimulated,
  latestVersion,
  openCount,
  openIssues,
  type Paper,
  type PaperState,
  type Severity,
} from '../records';
import { signed, versionDelta, wordsText } from './paperModel';
import { isUnscored, scoreFigure } from './scoreScope';

export type LibraryFilter = 'all' | 'todo' | 'ok' | 'draft';

const filterStates: Record<Exclude<LibraryFilter, 'all'>, PaperState> = {
  todo: '待改',
  ok: '已达标',
  draft: '未检测',
};

const chipNames: Record<LibraryFilter, string> = { all: '全部', todo: '待改', ok: '已达标', draft: '未检测' };

export const libraryFilters: readonly LibraryFilter[] = ['all', 'todo', 'ok', 'draft'];

/** A simulated result is no review: the paper counts as not reviewed yet, never as one to fix or one that passed. */
function libraryState(paper: Paper): PaperState {
  return isSimulated(paper) ? '未检测' : classifyPaper(paper);
}

function matchesFilter(paper: Paper, filter: LibraryFilter): boolean {
  return filter === 'all' || libraryState(paper) === filterStates[filter];
}

/** Chip texts with counts over the whole library, whatever the search text. */
export function chipLabels(papers: readonly Paper[]): Record<LibraryFilter, string> {
  const label = (filter: LibraryFilter) =>
    `${chipNames[filter]} ${papers.filter((paper) => matchesFilter(paper, filter)).length}`;
  return { all: label('all'), todo: label('todo'), ok: label('ok'), draft: label('draft') };
}

/** Papers in library order; the search is a plain case-sensitive substring test on the title as typed. */
export function visiblePapers(papers: readonly Paper[], filter: LibraryFilter, search: string): readonly Paper[] {
  return papers.filter((paper) => matchesFilter(paper, filter) && (search === '' || paper.title.includes(search)));
}

export interface PaperCard {
  id: string;
  title: string;
  meta: string;
  /** Absent for a paper without a review, and for a simulated result, which is no score of the paper. */
  score?: { value: number; color: string; /** "—" when nothing in the paper could be checked. */ text: string };
  /** Shown in place of the score when there is none. */
  scoreBadge?: string;
  peek: { sev: Severity; title: string }[];
  /** How many open issues the peek leaves out. */
  peekMore: number;
  foot:
    | { kind: 'draft'; text: string }
    | {
        kind: 'reviewed';
        versions: number;
        date: string;
        open: number;
        openP0: number;
        change?: { text: string; color: string };
        /** What the latest review resolved and found new against the one before ("解决 2 条 · 新增 1 条"). */
        counts?: string;
      };
  action: '继续改' | '看报告' | '去检测';
}

function scoreColor(score: number): string {
  if (score >= 80) return 'var(--up)';
  if (score >= 70) return '#b54708';
  return 'var(--sev0)';
}

export function paperCard(paper: Paper): PaperCard {
  const latest = latestVersion(paper);
  const words = paper.words === 0 ? '未解析' : wordsText(paper.words);
  const base = { id: paper.id, title: paper.title, meta: `${paper.disc} × ${paper.target} · ${paper.type} · ${words}` };
  if (!latest) {
    return {
      ...base,
      peek: [],
      peekMore: 0,
      foot: { kind: 'draft', text: '还没检测' },
      action: '去检测',
    };
  }
  if (isSimulated(paper)) {
    return {
      ...base,
      scoreBadge: '模拟',
      peek: [],
      peekMore: 0,
      foot: { kind: 'draft', text: '模拟结果：示例问题，不计入统计' },
      action: '看报告',
    };
  }
  const open = openIssues(latest);
  const previous = paper.versions.length > 1 ? paper.versions[paper.versions.length - 2] : undefined;
  // A change is stated only between two versions that both have a score.
  const delta = versionDelta(latest, previous) ?? 0;
  const change = changeFromPrevious(paper, paper.versions.length - 1);
  return {
    ...base,
    score: {
      value: latest.score,
      color: isUnscored(latest) ? 'var(--ink3)' : scoreColor(latest.score),
      text: scoreFigure(latest),
    },
    peek: open.slice(0, 3).map((issue) => ({ sev: issue.sev, title: issue.title })),
    peekMore: Math.max(0, open.length - 3),
    foot: {
      kind: 'reviewed',
      versions: paper.versions.length,
      date: latest.date,
      open: open.length,
      openP0: openCount(latest, 'P0'),
      change:
        delta === 0 ? undefined : { text: `· 较上版 ${signed(delta)}`, color: delta > 0 ? 'var(--up)' : 'var(--down)' },
      // A version that changed nothing in its issues has nothing to count on a card.
      ...(change && (change.resolved.length > 0 || change.added.length > 0) ? { counts: changeCounts(change) } : {}),
    },
    action: open.length > 0 ? '继续改' : '看报告',
  };
}
