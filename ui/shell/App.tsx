import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  backupFileName,
  backupJson,
  mergeImport,
  parseBackup,
  removePaper,
  removeSamples,
  renamePaper,
  isPartial,
  isSimulated,
  restorePaper,
  sampleLibrary,
  setIssueStatus,
  stampNewReviews,
  withFullRecords,
  withTimeTexts,
  type IssueStatus,
  type Paper,
} from '../records';
import {
  browserEnv,
  createReviewRunner,
  documentOfSimulatedPaper,
  probeReviewService,
  type FrameOps,
  type ReviewTask,
} from '../review';
import { createAssetSyncState } from '../assets/assetSync';
import { pageSettled } from './pageSettled';
import { WorkbenchPage } from '../views/WorkbenchPage';
import { LibraryPage } from '../views/LibraryPage';
import { DetailPage } from '../views/DetailPage';
import { NewReviewPage, type OpenedDocument } from '../intake/NewReviewPage';
import { choicesFromDefaults, revisionConfig } from '../intake/newReviewModel';
import { loadReviewDefaults } from '../records/reviewDefaults';
import { hostBridgeAvailable } from '../views/reportExport';
import { sourceFromHostDrop } from '../intake/fileSources';
import { AssetsPage } from '../assets/AssetsPage';
import { readTemplateFormat } from '../intake/templateFormat';
import { serviceParagraphRoles } from './templateRoles';
import { SettingsPage } from '../prefs/SettingsPage';
import { IntroPage } from '../prefs/IntroPage';
import { applyDensity, applyTheme, loadDensity, showTheme, startTheme } from '../prefs/preferenceStorage';
import { densityToast, themeToast, type DensityId, type ThemeId } from '../prefs/preferences';
import { bellToast, pageKey, taskJump, type PageId } from './navigation';
import type { PaletteAction } from './palette';
import { createDesktopNotifier } from './desktopNotifier';
import { useToast } from './useToast';
import { hostMessageToast, listenToHost, reviewServiceNotice, reviewServiceStartPath } from './hostMessages';
import { ServiceNotice, type ServiceNoticeState } from './ServiceNotice';
import { usePaletteShortcuts } from './usePaletteShortcuts';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { CommandPalette } from './CommandPalette';
import { createLibraryStore } from './libraryStore';
import { clearMessage, clearStoredSettings, deleteStoredToken } from './clearData';
import { browserStore } from '../records/keyValueStore';
import { useMinuteClock } from './useMinuteClock';
import { downloadText } from './downloadText';

/** The root of the interface and the only owner of application state. */
export function App() {
  const [page, setPage] = useState<PageId>('workbench');
  // Empty until the stored library has been read once; the workbench shows its empty look meanwhile.
  const [papers, setPapersState] = useState<readonly Paper[]>([]);
  const [libraryLoaded, setLibraryLoaded] = useState(false);
  const [loadingSlow, setLoadingSlow] = useState(false);
  const [selectedPaperId, setSelectedPaperId] = useState<string | null>(null);
  const [task, setTaskState] = useState<ReviewTask | null>(null);
  const [theme, setTheme] = useState(() => startTheme());
  const [density, setDensity] = useState(() => loadDensity());
  const [updateCount, setUpdateCount] = useState(0);
  const [reviewer, setReviewer] = useState<'service' | 'simulation'>('simulation');
  // The review service the host gave up on, kept in view until it answers again.
  const [serviceNotice, setServiceNotice] = useState<ServiceNoticeState | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [paletteQuery, setPaletteQuery] = useState('');
  const [paletteOpenedAt, setPaletteOpenedAt] = useState(0);
  // A file the user opened with the app, until the new-review page takes it.
  const [opened, setOpened] = useState<OpenedDocument | null>(null);
  const openedCount = useRef(0);
  // Papers the review service has just reviewed whose detection report is still to be saved.
  const [autoReports, setAutoReports] = useState<readonly string[]>([]);
  const toast = useToast();
  const showToast = toast.show;
  const now = useMinuteClock();
  const papersNow = useRef(papers);
  papersNow.current = papers;

  // Every change to the library goes through here: a function of the current value, with the reviews
  // it adds stamped with the time they finished.
  const setPapers = useCallback(
    (update: (prev: readonly Paper[]) => readonly Paper[]) =>
      setPapersState((prev) => stampNewReviews(prev, update(prev), Date.now())),
    [],
  );
  const [library] = useState(() => createLibraryStore({ samples: sampleLibrary }));
  useEffect(() => {
    let live = true;
    void library.load().then(({ papers: loaded, notice }) => {
      if (!live) return;
      performance.mark('library:loaded');
      // Anything that happened during the few milliseconds of loading is kept in front of the stored papers.
      setPapersState((prev) => {
        if (prev.length === 0) return loaded;
        const taken = new Set(prev.map((p) => p.id));
        return [...prev, ...loaded.filter((paper) => !taken.has(paper.id))];
      });
      setLibraryLoaded(true);
      if (notice) showToast(notice);
      // The lists are drawn from the summaries; the full records follow once that frame is on screen.
      requestAnimationFrame(() =>
        setTimeout(() => {
          void library.loadRecords().then((records) => {
            if (!live) return;
            setPapersState((prev) => withFullRecords(prev, records.papers, records.complete));
            if (records.notice) showToast(records.notice);
          });
        }, 0),
      );
    });
    // The frame waits for the library (a few milliseconds) so it does not flash an empty workbench,
    // but never longer than this: a slow store must not keep the window blank.
    const slow = setTimeout(() => setLoadingSlow(true), 1500);
    return () => {
      live = false;
      clearTimeout(slow);
    };
  }, [library, showToast]);
  useEffect(() => {
    if (!libraryLoaded) return;
    library.sync(papers).catch((error: unknown) => {
      const reason = error instanceof Error ? error.message : String(error);
      showToast(`保存失败（${reason}），改动仍保留在本次运行中`);
    });
  }, [library, libraryLoaded, papers, showToast]);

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
      setPapers,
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
      // Saved only where the host writes it to the download folder; a browser could only open its print dialog.
      reviewed: (paperId) => {
        if (hostBridgeAvailable() && loadReviewDefaults().autoReport)
          setAutoReports((prev) => (prev.includes(paperId) ? prev : [...prev, paperId]));
      },
    }),
    [navigate, showToast, notifyDesktop, setPapers],
  );
  const [review] = useState(() => createReviewRunner(frameOps));
  const [assets] = useState(() =>
    createAssetSyncState({ onUpdateCount: setUpdateCount, onToast: showToast, startWhen: pageSettled() }),
  );

  useEffect(
    () =>
      listenToHost(
        window,
        (input, init) => fetch(input, init),
        (message) => {
          if (message.kind === 'open') {
            const source = sourceFromHostDrop(message.file, (input, init) => fetch(input, init));
            openedCount.current += 1;
            setOpened({ id: openedCount.current, source });
            navigate('new');
            return;
          }
          if (message.kind === 'review-service-unavailable') {
            setServiceNotice({ text: reviewServiceNotice(message.reason, message.stopped), retrying: false });
            setReviewer('simulation');
            return;
          }
          if (message.kind === 'review-service-available') {
            setServiceNotice(null);
            setReviewer('service');
            showToast('本机评审服务已恢复');
            return;
          }
          const text = hostMessageToast(message);
          if (text) showToast(text);
        },
      ),
    [navigate, showToast],
  );
  const retryService = useCallback(() => {
    setServiceNotice((prev) => prev && { ...prev, retrying: true });
    void fetch(reviewServiceStartPath, { method: 'POST' })
      .then(async (response) => {
        if (response.status === 202) return;
        // Not given up on (any more): it may be back already.
        const up = await probeReviewService(browserEnv);
        if (up) {
          setServiceNotice(null);
          setReviewer('service');
        } else {
          setServiceNotice((prev) => prev && { ...prev, retrying: false });
        }
      })
      .catch(() => {
        setServiceNotice((prev) => prev && { ...prev, retrying: false });
        showToast('无法重新启动评审服务');
      });
  }, [showToast]);
  // Asked on every visit to the new-review page, so its estimate names the reviewer that will run, and
  // on the detail page, which offers the service's review of a simulated paper once it answers.
  useEffect(() => {
    if (page !== 'new' && page !== 'detail') return;
    let current = true;
    void probeReviewService(browserEnv).then((up) => current && setReviewer(up ? 'service' : 'simulation'));
    return () => {
      current = false;
    };
  }, [page]);

  useEffect(() => showTheme(theme), [theme]);
  useEffect(() => applyDensity(density), [density]);

  const openPalette = useCallback(() => {
    setPaletteOpen(true);
    setPaletteQuery('');
    setPaletteOpenedAt((n) => n + 1);
  }, []);
  const closePalette = useCallback(() => setPaletteOpen(false), []);
  const newReview = useCallback(() => {
    setPaletteOpen(false);
    navigate('new');
  }, [navigate]);
  usePaletteShortcuts(openPalette, closePalette, newReview);

  const runPaletteAction = (action: PaletteAction) => {
    if (action.kind === 'open') openPaper(action.paperId);
    else navigate(action.page);
  };

  // The toast is shown also when the chosen value is the current one; the applying effect then does not rerun.
  // Only a theme the user picks is stored: until then the desktop's wish for contrast decides at each start.
  const onTheme = (id: ThemeId) => {
    applyTheme(id);
    setTheme(id);
    showToast(themeToast(id));
  };
  const onDensity = (id: DensityId) => {
    setDensity(id);
    showToast(densityToast(id));
  };

  const takeAutoReport = useCallback(
    () => setAutoReports((prev) => prev.filter((id) => id !== selectedPaperId)),
    [selectedPaperId],
  );

  const onOpenTask = () => {
    const jump = taskJump(taskRef.current);
    if (jump.kind === 'open') openPaper(jump.paperId);
    else if (jump.kind === 'toast') showToast(jump.text);
  };

  const shown = useMemo(() => withTimeTexts(papers, now), [papers, now]);
  const selectedPaper = shown.find((paper) => paper.id === selectedPaperId);
  // A paper opened before the background read reached it is read at once.
  const selectedPartial = selectedPaper !== undefined && isPartial(selectedPaper);
  useEffect(() => {
    if (!selectedPartial || selectedPaperId === null) return;
    void library.loadPaper(selectedPaperId).then((full) => {
      if (full) setPapersState((prev) => withFullRecords(prev, [full], false));
    });
  }, [library, selectedPartial, selectedPaperId]);
  // The papers a revised document can be reviewed against: the user's own, reviewed at least once.
  const revisable = useMemo(
    () => shown.filter((paper) => !paper.sample && !isPartial(paper) && paper.versions.length > 0),
    [shown],
  );

  const renameSelected = (paperId: string) => (title: string) => {
    setPapers((prev) => renamePaper(prev, paperId, title));
    showToast('已重命名');
  };
  const deleteSelected = (paperId: string) => () => {
    // Read the removed record from the current list inside the update, so the undo restores what was there.
    let removed: { paper: Paper; index: number } | undefined;
    setPapersState((prev) => {
      const out = removePaper(prev, paperId);
      removed = out.removed ?? removed;
      return out.papers;
    });
    navigate('library');
    showToast('已删除论文', {
      label: '撤销',
      run: () => {
        const back = removed;
        if (back) setPapersState((prev) => restorePaper(prev, back.paper, back.index));
        showToast('已恢复');
      },
    });
  };
  const backup = {
    onExport: () => {
      // Papers the background read has not reached yet are read whole for the file.
      void Promise.all(papers.map((paper) => (isPartial(paper) ? library.loadPaper(paper.id) : paper))).then((read) => {
        const whole = read.filter((paper) => paper !== undefined);
        const at = Date.now();
        downloadText(backupFileName(at), backupJson(whole, at), 'application/json');
        showToast(`已导出 ${whole.length} 篇论文到下载文件夹`);
      });
    },
    onImport: (file: File) => {
      if (papersNow.current.some(isPartial)) return showToast('论文库仍在载入，请稍后再导入');
      void file.text().then(
        (text) => {
          const parsed = parseBackup(text);
          if (!parsed.ok) return showToast(parsed.message);
          const at = Date.now();
          // The counts are read off the library on show; the change itself applies to the current value.
          const result = mergeImport(papersNow.current, parsed.value, at);
          setPapersState((prev) => mergeImport(prev, parsed.value, at).papers);
          showToast(
            `已导入 ${result.added + result.copies} 篇论文` +
              (result.copies ? `（${result.copies} 篇与已有论文同名但内容不同，已作为副本加入）` : '') +
              (result.same ? `，${result.same} 篇已存在` : ''),
          );
        },
        () => showToast('无法读取所选文件'),
      );
    },
    onRemoveSamples: () => {
      setPapersState(removeSamples);
      showToast('已移除示例论文');
    },
  };
  const clearData = () => {
    void (async () => {
      const papersCleared = await library.clear().catch(() => 'failed' as const);
      if (papersCleared !== 'failed') setPapersState([]);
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
        revisionConfig(paper, doc, choicesFromDefaults(loadReviewDefaults())),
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
              const failed = taskRef.current;
              if (failed?.error === undefined || !failed.cfg) return;
              if (failed.kind === 'revision') void review.startRevision(failed, failed.cfg);
              else void review.startReview(failed.cfg);
            }}
            onDismissTask={() => frameOps.setTask((prev) => (prev?.error !== undefined ? null : prev))}
          />
        );
      case 'new':
        return (
          <NewReviewPage
            onStart={(cfg) => void review.startReview(cfg)}
            revisable={revisable}
            onStartRevision={(target, cfg) => void review.startRevision(target, cfg)}
            onToast={showToast}
            opened={opened}
            onOpenedTaken={(id) => setOpened((prev) => (prev?.id === id ? null : prev))}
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
                      revisionConfig(selectedPaper, doc, choicesFromDefaults(loadReviewDefaults())),
                    )
            }
            onIssueStatus={(issueId: string, status: IssueStatus) =>
              setPapers((prev) => setIssueStatus(prev, selectedPaper.id, issueId, status))
            }
            onToast={showToast}
            onRename={renameSelected(selectedPaper.id)}
            onDelete={deleteSelected(selectedPaper.id)}
            autoReport={autoReports.includes(selectedPaper.id)}
            onAutoReportTaken={takeAutoReport}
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

  if (!libraryLoaded && !loadingSlow) return null;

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
        {serviceNotice && <ServiceNotice notice={serviceNotice} onRetry={retryService} bar />}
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
        papers={shown}
        onQuery={setPaletteQuery}
        onClose={closePalette}
        onRun={runPaletteAction}
      />
      <div className={toast.visible ? 'toast show' : 'toast'} role="status">
        {toast.text}
        {toast.action && (
          <button type="button" className="toast-act" onClick={toast.action.run}>
            {toast.action.label}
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
