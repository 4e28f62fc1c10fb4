import { describe, expect, it } from 'vitest';
import { sampleLibrary, type Paper } from '../records';
import { failedTask, remoteTask, simulatedPaper } from '../review/reviewTask';
import { sampleConfig } from '../review/testing/testSupport';
import { appReducer, initialAppState, type AppAction, type AppState } from './appState';

const at = Date.UTC(2024, 9, 18, 6, 0, 0);
const start: AppState = {
  ...initialAppState({ theme: 'paper', density: 'standard' }),
  papers: sampleLibrary,
  libraryLoaded: true,
};

function run(state: AppState, ...actions: AppAction[]): AppState {
  return actions.reduce((s, action) => appReducer(s, action, at), state);
}

const running = (id: string) => remoteTask(id, 60_000, sampleConfig(), at);
const failed = (id?: string) => failedTask(sampleConfig(), '评审失败', id, at);

describe('the review slot', () => {
  it.each<[string, AppState['task'], AppAction, string | null]>([
    ['progress of the review in the slot moves its card', running('a'), progress('a', 40), 'a@40'],
    ['progress of a review pushed out of the slot leaves the newer card', running('b'), progress('a', 40), 'b@0'],
    ['a review that ends releases its own card', running('a'), { type: 'taskReleased', remoteId: 'a' }, null],
    ['a review that ends leaves a newer card', running('b'), { type: 'taskReleased', remoteId: 'a' }, 'b@0'],
    ['a failure takes an empty slot', null, failure('a'), 'a@error'],
    ['a failure takes the slot from its own review', running('a'), failure('a'), 'a@error'],
    ['a failure takes the slot from an earlier failure', failed('old'), failure('a'), 'a@error'],
    ['a failure leaves a review started since running', running('b'), failure('a'), 'b@0'],
    ['dismissing removes a failed card', failed('a'), { type: 'taskDismissed' }, null],
    ['dismissing leaves a running card', running('a'), { type: 'taskDismissed' }, 'a@0'],
  ])('%s', (_name, task, action, expected) => {
    const next = run({ ...start, task }, action).task;
    expect(next && `${next.remoteId}@${next.error !== undefined ? 'error' : next.pct}`).toBe(expected);
  });

  function progress(remoteId: string, pct: number): AppAction {
    return { type: 'taskProgressed', remoteId, progress: pct, phaseLabel: '核对' };
  }
  function failure(reviewId: string): AppAction {
    return { type: 'taskFailed', task: failed(reviewId), reviewId, toast: '评审失败：x' };
  }
});

describe('the library', () => {
  const reviewed = simulatedPaper(sampleConfig(), at);

  it('stamps a new review with the time it finished, whichever action adds it', () => {
    const fresh: Paper = { ...reviewed, versions: reviewed.versions.map((v) => ({ ...v, dateMs: undefined })) };
    const added = run(start, { type: 'paperReviewed', paper: fresh, toast: '评审完成', byService: true });
    expect(added.papers[0].versions[0].dateMs).toBe(at);
    expect([added.page, added.selectedPaperId, added.toast?.text]).toEqual(['detail', fresh.id, '评审完成']);
  });

  it('undoes a deletion with the removed paper at its place, once the paper is gone', () => {
    const second = start.papers[1];
    const deleted = run(start, { type: 'paperDeleted', paperId: second.id });
    expect(deleted.papers.map((p) => p.id)).not.toContain(second.id);
    expect(deleted.page).toBe('library');
    const undo = deleted.toast?.action;
    expect(undo?.label).toBe('撤销');
    if (!undo || !('then' in undo)) throw new Error('no undo action');
    const restored = run(deleted, undo.then);
    expect(restored.papers.map((p) => p.id)).toEqual(start.papers.map((p) => p.id));
    expect(restored.toast?.text).toBe('已恢复');
    // Pressing it again (a second click before the toast hides) adds no second copy.
    expect(run(restored, undo.then).papers).toHaveLength(start.papers.length);
  });

  it('merges an imported backup once and says the counts of that merge', () => {
    const imported = run(start, { type: 'backupImported', papers: [start.papers[0], reviewed] });
    expect(imported.papers.filter((p) => p.id === reviewed.id)).toHaveLength(1);
    expect(imported.papers).toHaveLength(start.papers.length + 1);
    expect(imported.toast?.text).toBe('已导入 1 篇论文，1 篇已存在');
  });

  it('keeps papers added while the library loads in front of the stored ones, without doubles', () => {
    const early = run(
      { ...start, papers: [], libraryLoaded: false },
      { type: 'paperReviewed', paper: reviewed, toast: '', byService: true },
    );
    const loaded = run(early, {
      type: 'libraryLoaded',
      papers: [...sampleLibrary, reviewed],
      notice: '1 篇论文记录已损坏',
    });
    expect(loaded.papers.map((p) => p.id)).toEqual([reviewed.id, ...sampleLibrary.map((p) => p.id)]);
    expect([loaded.libraryLoaded, loaded.toast?.text]).toEqual([true, '1 篇论文记录已损坏']);
  });
});

describe('the frame', () => {
  it('gives each file opened with the app its own id, also after the page took the last one', () => {
    const source = { name: 'a.docx', size: 1, read: async () => new Uint8Array() };
    const first = run(start, { type: 'documentOpened', source });
    const taken = run(first, { type: 'openedTaken', id: first.opened!.id });
    const second = run(taken, { type: 'documentOpened', source });
    expect(taken.opened).toBeNull();
    expect(second.opened!.id).not.toBe(first.opened!.id);
    expect(second.page).toBe('new');
  });

  it('shows the same text again as a new toast, and counts every navigation, also to the page shown', () => {
    const once = run(start, { type: 'toastShown', text: '已重命名' }, { type: 'navigated', page: 'workbench' });
    const twice = run(once, { type: 'toastShown', text: '已重命名' }, { type: 'navigated', page: 'workbench' });
    expect(twice.toast!.seq).toBeGreaterThan(once.toast!.seq);
    expect(twice.navigations).toBeGreaterThan(once.navigations);
  });

  it('keeps the notice of a service the host gave up on until it is back, and follows the probe', () => {
    const down = run(start, { type: 'serviceAvailable' }, { type: 'serviceUnavailable', text: '评审服务已停止' });
    expect([down.reviewer, down.serviceNotice]).toEqual(['simulation', { text: '评审服务已停止', retrying: false }]);
    const retrying = run(down, { type: 'serviceRetrying' });
    expect(retrying.serviceNotice?.retrying).toBe(true);
    expect(run(retrying, { type: 'serviceRetryEnded' }).serviceNotice?.retrying).toBe(false);
    const back = run(retrying, { type: 'serviceAvailable', toast: '本机评审服务已恢复' });
    expect([back.reviewer, back.serviceNotice, back.toast?.text]).toEqual(['service', null, '本机评审服务已恢复']);
  });
});
