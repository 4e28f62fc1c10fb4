// The interface's application state and every change to it: one reducer over named actions. Effects
// (the review runner, the asset sync, the library's storage, the host's messages) dispatch these actions
// and read the state through the store; pages keep only their view state.

import {
  mergeImport,
  removePaper,
  removeSamples,
  renamePaper,
  restorePaper,
  setIssueStatus,
  stampNewReviews,
  withFullRecords,
  type IssueStatus,
  type Paper,
} from '../records';
import { applyReviewAction, type ReviewAction, type ReviewTask } from '../review';
import type { OpenedDocument } from '../intake/NewReviewPage';
import type { DocSource } from '../intake/analyzeDocx';
import { densityToast, themeToast, type DensityId, type ThemeId } from '../prefs/preferences';
import type { PageId } from './navigation';
import type { ServiceNoticeState } from './ServiceNotice';

/**
 * What a toast's button does: an action of this store dispatched when pressed, or a page's own step
 * (a drawer's undo) run as it is.
 */
export type ToastAction =
  { readonly label: string; readonly then: AppAction } | { readonly label: string; readonly run: () => void };

/** The frame's one toast; a new one (a new `seq`) replaces it. */
export interface Toast {
  readonly seq: number;
  readonly text: string;
  readonly action?: ToastAction;
}

export type Reviewer = 'service' | 'simulation';

export interface AppState {
  readonly page: PageId;
  /** Counts navigations, also to the page already shown: each one starts the page at its top. */
  readonly navigations: number;
  /** Empty until the stored library has been read once; the workbench shows its empty look meanwhile. */
  readonly papers: readonly Paper[];
  readonly libraryLoaded: boolean;
  /** The library took longer than the frame waits for it: show the frame without it. */
  readonly loadingSlow: boolean;
  readonly selectedPaperId: string | null;
  /** The one review the workbench follows. */
  readonly task: ReviewTask | null;
  /** Who would review now: the estimate on the new-review page and the detail page's offer follow it. */
  readonly reviewer: Reviewer;
  /** The review service the host gave up on, kept in view until it answers again. */
  readonly serviceNotice: ServiceNoticeState | null;
  /** A file the user opened with the app, until the new-review page takes it. */
  readonly opened: OpenedDocument | null;
  /** How many files were opened with the app: each gets its own id, so the page takes each once. */
  readonly openedCount: number;
  readonly palette: { readonly open: boolean; readonly query: string; readonly openedAt: number };
  readonly updateCount: number;
  readonly theme: ThemeId;
  readonly density: DensityId;
  readonly toast: Toast | null;
  /** Papers the review service has just reviewed whose detection report is still to be saved. */
  readonly reportsDue: readonly string[];
}

export type AppAction =
  | ReviewAction
  /** The user closes the card of a review that failed; a running review's card stays. */
  | { type: 'taskDismissed' }
  | { type: 'navigated'; page: PageId }
  | { type: 'paperOpened'; paperId: string }
  | { type: 'toastShown'; text: string; action?: ToastAction }
  | { type: 'libraryLoaded'; papers: readonly Paper[]; notice?: string }
  | { type: 'libraryLoadSlow' }
  /** Full records read after the lists were drawn from summaries; `complete` when every one was read. */
  | { type: 'fullRecordsRead'; papers: readonly Paper[]; complete: boolean; notice?: string }
  | { type: 'autoReportTaken'; paperId: string }
  | { type: 'libraryCleared' }
  | { type: 'issueStatusSet'; paperId: string; issueId: string; status: IssueStatus }
  | { type: 'paperRenamed'; paperId: string; title: string }
  | { type: 'paperDeleted'; paperId: string }
  | { type: 'paperRestored'; paper: Paper; index: number }
  | { type: 'backupImported'; papers: readonly Paper[] }
  | { type: 'samplesRemoved' }
  | { type: 'documentOpened'; source: DocSource }
  | { type: 'openedTaken'; id: number }
  | { type: 'serviceUnavailable'; text: string }
  | { type: 'serviceAvailable'; toast?: string }
  | { type: 'serviceRetrying' }
  | { type: 'serviceRetryEnded' }
  | { type: 'reviewerProbed'; up: boolean }
  | { type: 'paletteOpened' }
  | { type: 'paletteClosed' }
  | { type: 'paletteQueried'; query: string }
  | { type: 'newReviewAsked' }
  | { type: 'themeChosen'; theme: ThemeId }
  | { type: 'densityChosen'; density: DensityId }
  | { type: 'updatesCounted'; count: number };

export function initialAppState(prefs: { theme: ThemeId; density: DensityId }): AppState {
  return {
    page: 'workbench',
    navigations: 0,
    papers: [],
    libraryLoaded: false,
    loadingSlow: false,
    selectedPaperId: null,
    task: null,
    reviewer: 'simulation',
    serviceNotice: null,
    opened: null,
    openedCount: 0,
    palette: { open: false, query: '', openedAt: 0 },
    updateCount: 0,
    theme: prefs.theme,
    density: prefs.density,
    toast: null,
    reportsDue: [],
  };
}

/** The paper a review action says the review service (never a simulation) has just reviewed. */
function reviewedByService(action: ReviewAction): string | undefined {
  if (action.type === 'paperReviewed') return action.byService ? action.paper.id : undefined;
  if (action.type === 'simulationReplaced' || action.type === 'revisionAppended') return action.paperId;
  return undefined;
}

function withToast(state: AppState, text: string, action?: Toast['action']): AppState {
  const seq = (state.toast?.seq ?? 0) + 1;
  return { ...state, toast: action ? { seq, text, action } : { seq, text } };
}

function navigated(state: AppState, page: PageId): AppState {
  return { ...state, page, navigations: state.navigations + 1 };
}

/** The counts of an import, as the toast says them. */
function importText(result: { added: number; copies: number; same: number }): string {
  return (
    `已导入 ${result.added + result.copies} 篇论文` +
    (result.copies ? `（${result.copies} 篇与已有论文同名但内容不同，已作为副本加入）` : '') +
    (result.same ? `，${result.same} 篇已存在` : '')
  );
}

function transition(state: AppState, action: AppAction, now: number): AppState {
  switch (action.type) {
    case 'reviewNotStarted':
    case 'reviewSubmitted':
    case 'taskStarted':
    case 'taskProgressed':
    case 'taskReleased':
    case 'taskFailed':
    case 'paperReviewed':
    case 'simulationReplaced':
    case 'revisionAppended': {
      const applied = applyReviewAction(state, action);
      const due = reviewedByService(action);
      const next =
        due === undefined || applied.reportsDue.includes(due)
          ? applied
          : { ...applied, reportsDue: [...applied.reportsDue, due] };
      return 'toast' in action ? withToast(next, action.toast) : next;
    }
    case 'taskDismissed':
      return state.task?.error !== undefined ? { ...state, task: null } : state;
    case 'navigated':
      return navigated(state, action.page);
    case 'paperOpened':
      return navigated({ ...state, selectedPaperId: action.paperId }, 'detail');
    case 'toastShown':
      return withToast(state, action.text, action.action);
    case 'libraryLoaded': {
      // Anything that happened during the few milliseconds of loading is kept in front of the stored papers.
      const taken = new Set(state.papers.map((p) => p.id));
      const papers =
        state.papers.length === 0
          ? action.papers
          : [...state.papers, ...action.papers.filter((paper) => !taken.has(paper.id))];
      const loaded = { ...state, papers, libraryLoaded: true };
      return action.notice ? withToast(loaded, action.notice) : loaded;
    }
    case 'libraryLoadSlow':
      return { ...state, loadingSlow: true };
    case 'fullRecordsRead': {
      const read = { ...state, papers: withFullRecords(state.papers, action.papers, action.complete) };
      return action.notice ? withToast(read, action.notice) : read;
    }
    case 'autoReportTaken':
      return { ...state, reportsDue: state.reportsDue.filter((id) => id !== action.paperId) };
    case 'libraryCleared':
      return { ...state, papers: [] };
    case 'issueStatusSet':
      return { ...state, papers: setIssueStatus(state.papers, action.paperId, action.issueId, action.status) };
    case 'paperRenamed':
      return withToast({ ...state, papers: renamePaper(state.papers, action.paperId, action.title) }, '已重命名');
    case 'paperDeleted': {
      const { papers, removed } = removePaper(state.papers, action.paperId);
      const undo = removed && { label: '撤销', then: { type: 'paperRestored', ...removed } as const };
      return withToast(navigated({ ...state, papers }, 'library'), '已删除论文', undo);
    }
    case 'paperRestored':
      return withToast({ ...state, papers: restorePaper(state.papers, action.paper, action.index) }, '已恢复');
    case 'backupImported': {
      const result = mergeImport(state.papers, action.papers, now);
      return withToast({ ...state, papers: result.papers }, importText(result));
    }
    case 'samplesRemoved':
      return withToast({ ...state, papers: removeSamples(state.papers) }, '已移除示例论文');
    case 'documentOpened': {
      const id = state.openedCount + 1;
      return navigated({ ...state, opened: { id, source: action.source }, openedCount: id }, 'new');
    }
    case 'openedTaken':
      return state.opened?.id === action.id ? { ...state, opened: null } : state;
    case 'serviceUnavailable':
      return { ...state, serviceNotice: { text: action.text, retrying: false }, reviewer: 'simulation' };
    case 'serviceAvailable': {
      const back = { ...state, serviceNotice: null, reviewer: 'service' as const };
      return action.toast ? withToast(back, action.toast) : back;
    }
    case 'serviceRetrying':
      return state.serviceNotice ? { ...state, serviceNotice: { ...state.serviceNotice, retrying: true } } : state;
    case 'serviceRetryEnded':
      return state.serviceNotice ? { ...state, serviceNotice: { ...state.serviceNotice, retrying: false } } : state;
    case 'reviewerProbed':
      return { ...state, reviewer: action.up ? 'service' : 'simulation' };
    case 'paletteOpened':
      return { ...state, palette: { open: true, query: '', openedAt: state.palette.openedAt + 1 } };
    case 'paletteClosed':
      return { ...state, palette: { ...state.palette, open: false } };
    case 'paletteQueried':
      return { ...state, palette: { ...state.palette, query: action.query } };
    case 'newReviewAsked':
      return navigated({ ...state, palette: { ...state.palette, open: false } }, 'new');
    // The toast is shown also when the chosen value is the current one.
    case 'themeChosen':
      return withToast({ ...state, theme: action.theme }, themeToast(action.theme));
    case 'densityChosen':
      return withToast({ ...state, density: action.density }, densityToast(action.density));
    case 'updatesCounted':
      return { ...state, updateCount: action.count };
  }
}

/**
 * The one reducer. Every change to the library passes through here, so the reviews a step adds are
 * stamped with the time they finished, whichever action added them.
 */
export function appReducer(state: AppState, action: AppAction, now: number): AppState {
  const next = transition(state, action, now);
  if (next.papers === state.papers) return next;
  return { ...next, papers: stampNewReviews(state.papers, next.papers, now) };
}
