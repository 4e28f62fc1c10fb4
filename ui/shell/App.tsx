import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import {
  backupFileName,
  backupJson,
  parseBackup,
  isPartial,
  isSimulated,
  sampleLibrary,
  withTimeTexts,
  type Paper,
} from '../records';
import { browserEnv, createReviewRunner, documentOfSimulatedPaper, probeReviewService } from '../review';
import { createAssetSyncState } from '../assets/assetSync';
import { pageSettled } from './pageSettled';
import { WorkbenchPage } from '../views/WorkbenchPage';
import { LibraryPage } from '../views/LibraryPage';
import { DetailPage } from '../views/DetailPage';
import { NewReviewPage } from '../intake/NewReviewPage';
import { choicesFromDefaults, revisionConfig } from '../intake/newReviewModel';
import { loadReviewDefaults } from '../records/reviewDefaults';
import { loadNotifyPrefs, updatesWorthTelling } from '../records/notifyPrefs';
import { hostBridgeAvailable } from '../views/reportExport';
import { readTemplateFormat } from '../intake/templateFormat';
import { serviceParagraphRoles } from './templateRoles';
import { sourceFromHostDrop } from '../intake/fileSources';
import { AssetsPage } from '../assets/AssetsPage';
import { SettingsPage } from '../prefs/SettingsPage';
import { IntroPage } from '../prefs/IntroPage';
import { applyDensity, applyTheme, loadDensity, showTheme, startTheme } from '../prefs/preferenceStorage';
import { bellToast, pageKey, taskJump, type PageId } from './navigation';
import type { PaletteAction } from './palette';
import { createDesktopNotifier } from './desktopNotifier';
import { useToastVisible } from './useToast';
import { hostMessageToast, listenToHost, reviewServiceNotice, reviewServiceStartPath } from './hostMessages';
import { ServiceNotice } from './ServiceNotice';
import { usePaletteShortcuts } from './usePaletteShortcuts';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { CommandPalette } from './CommandPalette';
import { createLibraryStore } from './libraryStore';
import { keepLibrary, readPaperNow } from './libraryPersistence';
import { initialAppState, type ToastAction } from './appState';
import { createAppStore } from './appStore';
import { clearMessage, clearStoredSettings, deleteStoredToken } from './clearData';
import { browserStore } from '../records/keyValueStore';
import { useMinuteClock } from './useMinuteClock';
import { downloadText } from './downloadText';

/**
 * The root of the interface. The application state lives in one store (appState.ts: the state and every
 * transition); the frame reads it through one subscription, hands pages their slices and turns their
 * callbacks into actions. The review runner, the asset sync and the library's storage are effects that
 * dispatch to the same store.
 */
export function App() {
  const [store] = useState(() => createAppStore(initialAppState({ theme: startTheme(), density: loadDensity() })));
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const { page, papers, selectedPaperId, task, reviewer, serviceNotice, theme, density, toast } = state;
  const dispatch = store.dispatch;
  const showToast = useCallback(
    (text: string, action?: ToastAction) => dispatch({ type: 'toastShown', text, action }),
    [dispatch],
  );
  const toastVisible = useToastVisible(toast);
  const now = useMinuteClock();
  const contentRef = useRef<HTMLDivElement>(null);

  const [library] = useState(() => createLibraryStore({ samples: sampleLibrary }));
  useEffect(() => keepLibrary(store, library), [store, library]);
  // Every navigation starts the page at its top, also one to the page already shown.
  useLayoutEffect(() => {
    contentRef.current?.scrollTo(0, 0);
  }, [state.navigations]);

  const navigate = useCallback((next: PageId) => dispatch({ type: 'navigated', page: next }), [dispatch]);
  const openPaper = useCallback((paperId: string) => dispatch({ type: 'paperOpened', paperId }), [dispatch]);

  const [notifyDesktop] = useState(() => createDesktopNotifier());
  const [review] = useState(() =>
    createReviewRunner(store, {
      ...browserEnv,
      notifyDesktop: (title, body) => loadNotifyPrefs().reviewDone && notifyDesktop(title, body),
    }),
  );
  const [assets] = useState(() =>
    createAssetSyncState({
      onUpdateCount: (count) => {
        if (updatesWorthTelling(store.getState().updateCount, count, loadNotifyPrefs()))
          notifyDesktop('inkwren 评审资产可更新', `${count} 项资产可更新，可在「评审资产」中安装`);
        dispatch({ type: 'updatesCounted', count });
      },
      onToast: showToast,
      startWhen: pageSettled(),
    }),
  );

  useEffect(
    () =>
      listenToHost(
        window,
        (input, init) => fetch(input, init),
        (message) => {
          if (message.kind === 'open') {
            dispatch({
              type: 'documentOpened',
              source: sourceFromHostDrop(message.file, (input, init) => fetch(input, init)),
            });
          } else if (message.kind === 'review-service-unavailable') {
            dispatch({ type: 'serviceUnavailable', text: reviewServiceNotice(message.reason, message.stopped) });
          } else if (message.kind === 'review-service-available') {
            dispatch({ type: 'serviceAvailable', toast: '本机评审服务已恢复' });
          } else {
            const text = hostMessageToast(message);
            if (text) showToast(text);
          }
        },
      ),
    [dispatch, showToast],
  );
  const retryService = useCallback(() => {
    dispatch({ type: 'serviceRetrying' });
    void fetch(reviewServiceStartPath, { method: 'POST' })
      .then(async (response) => {
        if (response.status === 202) return;
        // Not given up on (any more): it may be back already.
        const up = await probeReviewService(browserEnv);
        dispatch(up ? { type: 'serviceAvailable' } : { type: 'serviceRetryEnded' });
      })
      .catch(() => {
        dispatch({ type: 'serviceRetryEnded' });
        showToast('无法重新启动评审服务');
      });
  }, [dispatch, showToast]);
  // Asked on every visit to the new-review page, so its estimate names the reviewer that will run, and
  // on the detail page, which offers the service's review of a simulated paper once it answers.
  useEffect(() => {
    if (page !== 'new' && page !== 'detail') return;
    let current = true;
    void probeReviewService(browserEnv).then((up) => current && dispatch({ type: 'reviewerProbed', up }));
    return () => {
      current = false;
    };
  }, [page, dispatch]);

  useEffect(() => showTheme(theme), [theme]);
  useEffect(() => applyDensity(density), [density]);

  const openPalette = useCallback(() => dispatch({ type: 'paletteOpened' }), [dispatch]);
  const closePalette = useCallback(() => dispatch({ type: 'paletteClosed' }), [dispatch]);
  const newReview = useCallback(() => dispatch({ type: 'newReviewAsked' }), [dispatch]);
  usePaletteShortcuts(openPalette, closePalette, newReview);

  const runPaletteAction = (action: PaletteAction) => {
    if (action.kind === 'open') openPaper(action.paperId);
    else navigate(action.page);
  };

  const onOpenTask = () => {
    const jump = taskJump(store.getState().task);
    if (jump.kind === 'open') openPaper(jump.paperId);
    else if (jump.kind === 'toast') showToast(jump.text);
  };

  const shown = useMemo(() => withTimeTexts(papers, now), [papers, now]);
  const selectedPaper = shown.find((paper) => paper.id === selectedPaperId);
  // A paper opened before the background read reached it is read at once.
  const selectedPartial = selectedPaper !== undefined && isPartial(selectedPaper);
  useEffect(() => {
    if (selectedPartial && selectedPaperId !== null) readPaperNow(store, library, selectedPaperId);
  }, [store, library, selectedPartial, selectedPaperId]);
  // The papers a revised document can be reviewed against: the user's own, reviewed at least once.
  const revisable = useMemo(
    () => shown.filter((paper) => !paper.sample && !isPartial(paper) && paper.versions.length > 0),
    [shown],
  );
  // The detection report is saved after a service review only where the host writes it to the download
  // folder; a browser could only open its print dialog.
  const autoReportFor = (paperId: string) =>
    state.reportsDue.includes(paperId) && hostBridgeAvailable() && loadReviewDefaults().autoReport;
  const takeAutoReport = useCallback(
    () => selectedPaperId !== null && dispatch({ type: 'autoReportTaken', paperId: selectedPaperId }),
    [dispatch, selectedPaperId],
  );
  const withDefaults = () => choicesFromDefaults(loadReviewDefaults());

  const backup = {
    onExport: () => {
      // Papers the background read has not reached yet are read whole for the file.
      const current = store.getState().papers;
      void Promise.all(current.map((paper) => (isPartial(paper) ? library.loadPaper(paper.id) : paper))).then(
        (read) => {
          const whole = read.filter((paper) => paper !== undefined);
          const at = Date.now();
          downloadText(backupFileName(at), backupJson(whole, at), 'application/json');
          showToast(`已导出 ${whole.length} 篇论文到下载文件夹`);
        },
      );
    },
    onImport: (file: File) => {
      // Merging against papers still read from their summaries would add false copies.
      if (store.getState().papers.some(isPartial)) return showToast('论文库仍在载入，请稍后再导入');
      void file.text().then(
        (text) => {
          const parsed = parseBackup(text);
          if (!parsed.ok) return showToast(parsed.message);
          dispatch({ type: 'backupImported', papers: parsed.value });
        },
        () => showToast('无法读取所选文件'),
      );
    },
    onRemoveSamples: () => dispatch({ type: 'samplesRemoved' }),
  };
  const clearData = () => {
    void (async () => {
      const papersCleared = await library.clear().catch(() => 'failed' as const);
      if (papersCleared !== 'failed') dispatch({ type: 'libraryCleared' });
      const settings = clearStoredSettings(browserStore());
      const inApp = location.protocol === 'app:';
      const token = await deleteStoredToken((input, init) => fetch(input, init), inApp);
      showToast(clearMessage({ papers: papersCleared, settings, token }));
    })();
  };

  /** The service's review of a paper that holds only a simulated result, once the service answers. */
  const serviceReviewOf = (paper: Paper): (() => void) | undefined => {
    const doc = reviewer === 'service' && isSimulated(paper) ? documentOfSimulatedPaper(paper) : undefined;
    if (!doc) return undefined;
    return () =>
      void review.startRevision(
        { paperId: paper.id, title: paper.title, replacesSimulation: true },
        revisionConfig(paper, doc, withDefaults()),
      );
  };

  function renderPage(): ReactNode {
    switch (page) {
      case 'workbench':
        return (
          <WorkbenchPage
            papers={shown}
            task={task}
            onOpen={openPaper}
            onNew={() => navigate('new')}
            onOpenTask={onOpenTask}
            onRetryTask={() => {
              const failed = store.getState().task;
              if (failed?.error === undefined || !failed.cfg) return;
              if (failed.kind === 'revision') void review.startRevision(failed, failed.cfg);
              else void review.startReview(failed.cfg);
            }}
            onDismissTask={() => dispatch({ type: 'taskDismissed' })}
          />
        );
      case 'new':
        return (
          <NewReviewPage
            onStart={(cfg) => void review.startReview(cfg)}
            revisable={revisable}
            onStartRevision={(target, cfg) => void review.startRevision(target, cfg)}
            onToast={showToast}
            opened={state.opened}
            onOpenedTaken={(id) => dispatch({ type: 'openedTaken', id })}
            reviewer={reviewer}
            serviceNotice={serviceNotice && <ServiceNotice notice={serviceNotice} onRetry={retryService} />}
          />
        );
      case 'library':
        return <LibraryPage papers={shown} onOpen={openPaper} onNew={() => navigate('new')} backup={backup} />;
      case 'assets':
        return <AssetsPage assets={assets} onToast={showToast} readTemplate={readTemplateFile} />;
      case 'detail':
        if (!selectedPaper) return <MissingPaper onBack={() => navigate('library')} />;
        if (selectedPartial) return <div className="page" aria-busy="true" />;
        return (
          <DetailPage
            paper={selectedPaper}
            onBack={() => navigate('library')}
            onServiceReview={serviceReviewOf(selectedPaper)}
            onRevise={
              // Sample issues say nothing about a revision: a simulated paper is first reviewed for real.
              selectedPaper.sample || isSimulated(selectedPaper)
                ? undefined
                : (doc) =>
                    void review.startRevision(
                      { paperId: selectedPaper.id, title: selectedPaper.title },
                      revisionConfig(selectedPaper, doc, withDefaults()),
                    )
            }
            onIssueStatus={(issueId, status) =>
              dispatch({ type: 'issueStatusSet', paperId: selectedPaper.id, issueId, status })
            }
            onToast={showToast}
            onRename={(title) => dispatch({ type: 'paperRenamed', paperId: selectedPaper.id, title })}
            onDelete={() => dispatch({ type: 'paperDeleted', paperId: selectedPaper.id })}
            autoReport={autoReportFor(selectedPaper.id)}
            onAutoReportTaken={takeAutoReport}
          />
        );
      case 'settings':
        return (
          <SettingsPage
            theme={theme}
            density={density}
            onTheme={(id) => {
              // Only a theme the user picks is stored: until then the desktop's wish for contrast decides at
              // each start.
              applyTheme(id);
              dispatch({ type: 'themeChosen', theme: id });
            }}
            onDensity={(id) => dispatch({ type: 'densityChosen', density: id })}
            onToast={showToast}
            onIntro={() => navigate('intro')}
            onAssets={() => navigate('assets')}
            onClearData={clearData}
          />
        );
      case 'intro':
        return (
          <IntroPage
            onBack={() => navigate('settings')}
            onWorkbench={() => navigate('workbench')}
            loadPacks={assets.readServicePacks}
          />
        );
    }
  }

  if (!state.libraryLoaded && !state.loadingSlow) return null;

  const toastAction = toastVisible ? toast?.action : undefined;
  return (
    <div className="app">
      <Sidebar page={page} paperCount={papers.length} updateCount={state.updateCount} onNavigate={navigate} />
      <div className="main">
        <TopBar
          page={page}
          updateCount={state.updateCount}
          hasTask={task !== null}
          onSearch={openPalette}
          onBell={() => showToast(bellToast(store.getState().task))}
          onNavigate={navigate}
        />
        {serviceNotice && <ServiceNotice notice={serviceNotice} onRetry={retryService} bar />}
        <div className="content" ref={contentRef}>
          <div className="page-anim" key={pageKey(page, selectedPaperId)}>
            {renderPage()}
          </div>
        </div>
      </div>
      <CommandPalette
        open={state.palette.open}
        openedAt={state.palette.openedAt}
        query={state.palette.query}
        papers={shown}
        onQuery={(query) => dispatch({ type: 'paletteQueried', query })}
        onClose={closePalette}
        onRun={runPaletteAction}
      />
      <div className={toastVisible ? 'toast show' : 'toast'} role="status">
        {toast?.text}
        {toastAction && (
          <button
            type="button"
            className="toast-act"
            onClick={() => ('then' in toastAction ? dispatch(toastAction.then) : toastAction.run())}
          >
            {toastAction.label}
          </button>
        )}
      </div>
    </div>
  );
}

/** The asset center's 从学校模板生成 reads the picked template as the intake reads a thesis. */
function readTemplateFile(file: File) {
  return readTemplateFormat(
    { name: file.name, size: file.size, read: () => file.arrayBuffer() },
    serviceParagraphRoles(browserEnv),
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
