import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { sampleLibrary, setIssueStatus, type IssueStatus, type Paper } from '../records';
import { browserEnv, createReviewRunner, probeReviewService, type FrameOps, type ReviewTask } from '../review';
import { createAssetSyncState } from '../assets/assetSync';
import { WorkbenchPage } from '../views/WorkbenchPage';
import { LibraryPage } from '../views/LibraryPage';
import { DetailPage } from '../views/DetailPage';
import { NewReviewPage } from '../intake/NewReviewPage';
import { AssetsPage } from '../assets/AssetsPage';
import { SettingsPage } from '../prefs/SettingsPage';
import { IntroPage } from '../prefs/IntroPage';
import { applyDensity, applyTheme, loadDensity, loadTheme } from '../prefs/preferenceStorage';
import { densityToast, themeToast, type DensityId, type ThemeId } from '../prefs/preferences';
import { bellToast, pageKey, taskJump, type PageId } from './navigation';
import type { PaletteAction } from './palette';
import { createDesktopNotifier } from './desktopNotifier';
import { useToast } from './useToast';
import { usePaletteShortcuts } from './usePaletteShortcuts';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { CommandPalette } from './CommandPalette';

/** The root of the interface and the only owner of application state. */
export function App() {
  const [page, setPage] = useState<PageId>('workbench');
  const [papers, setPapers] = useState<readonly Paper[]>(sampleLibrary);
  const [selectedPaperId, setSelectedPaperId] = useState<string | null>(null);
  const [task, setTaskState] = useState<ReviewTask | null>(null);
  const [theme, setTheme] = useState(() => loadTheme());
  const [density, setDensity] = useState(() => loadDensity());
  const [updateCount, setUpdateCount] = useState(0);
  const [reviewer, setReviewer] = useState<'service' | 'simulation'>('simulation');
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [paletteQuery, setPaletteQuery] = useState('');
  const [paletteOpenedAt, setPaletteOpenedAt] = useState(0);
  const toast = useToast();
  const showToast = toast.show;

  // The latest-task reference: updated together with every change so timers and network completions
  // always build on the task the slot holds now, not the one they saw when they started.
  const taskRef = useRef<ReviewTask | null>(null);
  const contentRef = useRef<HTMLDivElement>(null);

  const navigate = useCallback((next: PageId) => {
    setPage(next);
    contentRef.current?.scrollTo(0, 0);
  }, []);

  const openPaper = useCallback(
    (paperId: string) => {
      setSelectedPaperId(paperId);
      navigate('detail');
    },
    [navigate],
  );

  const [notifyDesktop] = useState(() => createDesktopNotifier());

  const frameOps = useMemo<FrameOps>(
    () => ({
      setPapers: (update) => setPapers((prev) => update(prev)),
      setTask: (update) => {
        const next = update(taskRef.current);
        taskRef.current = next;
        setTaskState(next);
      },
      latestTask: () => taskRef.current,
      selectPaper: setSelectedPaperId,
      navigate,
      showToast,
      notifyDesktop,
    }),
    [navigate, showToast, notifyDesktop],
  );
  const [review] = useState(() => createReviewRunner(frameOps));
  const [assets] = useState(() => createAssetSyncState({ onUpdateCount: setUpdateCount, onToast: showToast }));

  // Asked on every visit to the new-review page, so its estimate names the reviewer that will run.
  useEffect(() => {
    if (page !== 'new') return;
    let current = true;
    void probeReviewService(browserEnv).then((up) => current && setReviewer(up ? 'service' : 'simulation'));
    return () => {
      current = false;
    };
  }, [page]);

  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => applyDensity(density), [density]);

  const openPalette = useCallback(() => {
    setPaletteOpen(true);
    setPaletteQuery('');
    setPaletteOpenedAt((n) => n + 1);
  }, []);
  const closePalette = useCallback(() => setPaletteOpen(false), []);
  usePaletteShortcuts(openPalette, closePalette);

  const runPaletteAction = (action: PaletteAction) => {
    if (action.kind === 'open') openPaper(action.paperId);
    else navigate(action.page);
  };

  // The toast is shown also when the chosen value is the current one; the applying effect then does not rerun.
  const onTheme = (id: ThemeId) => {
    setTheme(id);
    showToast(themeToast(id));
  };
  const onDensity = (id: DensityId) => {
    setDensity(id);
    showToast(densityToast(id));
  };

  const onOpenTask = () => {
    const jump = taskJump(taskRef.current);
    if (jump.kind === 'open') openPaper(jump.paperId);
    else if (jump.kind === 'toast') showToast(jump.text);
  };

  const selectedPaper = papers.find((paper) => paper.id === selectedPaperId);

  function renderPage(): ReactNode {
    switch (page) {
      case 'workbench':
        return (
          <WorkbenchPage
            papers={papers}
            task={task}
            onOpen={openPaper}
            onNew={() => navigate('new')}
            onOpenTask={onOpenTask}
            onRetryTask={() => {
              const failed = taskRef.current;
              if (failed?.error !== undefined && failed.cfg) void review.startReview(failed.cfg);
            }}
            onDismissTask={() => frameOps.setTask((prev) => (prev?.error !== undefined ? null : prev))}
          />
        );
      case 'new':
        return (
          <NewReviewPage onStart={(cfg) => void review.startReview(cfg)} onToast={showToast} reviewer={reviewer} />
        );
      case 'library':
        return <LibraryPage papers={papers} onOpen={openPaper} onNew={() => navigate('new')} />;
      case 'assets':
        return <AssetsPage assets={assets} onToast={showToast} />;
      case 'detail':
        if (!selectedPaper) return <MissingPaper onBack={() => navigate('library')} />;
        return (
          <DetailPage
            paper={selectedPaper}
            onBack={() => navigate('library')}
            onRecheck={() => review.startRecheck(selectedPaper)}
            onIssueStatus={(issueId: string, status: IssueStatus) =>
              setPapers((prev) => setIssueStatus(prev, selectedPaper.id, issueId, status))
            }
            onToast={showToast}
          />
        );
      case 'settings':
        return (
          <SettingsPage
            theme={theme}
            density={density}
            onTheme={onTheme}
            onDensity={onDensity}
            onToast={showToast}
            onIntro={() => navigate('intro')}
            onAssets={() => navigate('assets')}
          />
        );
      case 'intro':
        return <IntroPage onBack={() => navigate('settings')} onWorkbench={() => navigate('workbench')} />;
    }
  }

  return (
    <div className="app">
      <Sidebar page={page} paperCount={papers.length} updateCount={updateCount} onNavigate={navigate} />
      <div className="main">
        <TopBar
          page={page}
          updateCount={updateCount}
          hasTask={task !== null}
          onSearch={openPalette}
          onBell={() => showToast(bellToast(taskRef.current))}
          onNavigate={navigate}
        />
        <div className="content" ref={contentRef}>
          <div className="page-anim" key={pageKey(page, selectedPaperId)}>
            {renderPage()}
          </div>
        </div>
      </div>
      <CommandPalette
        open={paletteOpen}
        openedAt={paletteOpenedAt}
        query={paletteQuery}
        papers={papers}
        onQuery={setPaletteQuery}
        onClose={closePalette}
        onRun={runPaletteAction}
      />
      <div className={toast.visible ? 'toast show' : 'toast'} role="status">
        {toast.text}
      </div>
    </div>
  );
}

function MissingPaper({ onBack }: { onBack: () => void }) {
  return (
    <div className="page">
      <div className="empty">
        <b>论文不存在</b>
        <p>可能已被删除。</p>
        <button type="button" className="btn btn-sm" onClick={onBack}>
          返回论文库
        </button>
      </div>
    </div>
  );
}
