import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal, flushSync } from 'react-dom';
import type { Paper, PaperVersion } from '../records';
import { ReportDocument } from './ReportDocument';
import { fileFacts, reportFileName, reportTitle, type ReportKind } from './reportModel';
import { hostBridgeAvailable, openThroughHost, savePdfThroughHost, type MadeFile } from './reportExport';

const fetchFromPage = (input: string, init?: RequestInit) => fetch(input, init);

export interface Reports {
  /** The facts of the file made for each report during this visit, none before. */
  made: Partial<Record<ReportKind, MadeFile>>;
  busy: boolean;
  /** `unasked` when the auto-download setting asks for it after a review, not the user's click. */
  make: (kind: ReportKind, unasked?: boolean) => void;
  /** The made PDF in the system's viewer when there is one, else the in-app preview. */
  preview: (kind: ReportKind) => void;
  showPreview: (kind: ReportKind) => void;
  /** The printed copy and the preview overlay; render once in the page. */
  element: ReactNode;
}

export function madeFacts(file: MadeFile | undefined): string {
  return file ? fileFacts(file.pages, file.bytes) : 'PDF · A4 · 尚未生成';
}

/**
 * Makes the two reports. The print layout is mounted off screen, paged, and then
 * printed: by the host to a file in the app window, by the browser's print elsewhere.
 */
export function useReports(paper: Paper, version: PaperVersion | undefined, onToast: (text: string) => void): Reports {
  const [printing, setPrinting] = useState<ReportKind | undefined>(undefined);
  const [previewing, setPreviewing] = useState<ReportKind | undefined>(undefined);
  const [made, setMade] = useState<Partial<Record<ReportKind, MadeFile>>>({});
  const now = useRef(new Date());

  // Whether the report being made was asked for by the auto-download setting rather than by a click.
  const auto = useRef(false);
  const make = useCallback(
    (kind: ReportKind, unasked = false) => {
      if (printing) return;
      now.current = new Date();
      auto.current = unasked;
      // A report made unasked follows the review's own toast, which stays readable until the file is saved.
      if (!unasked) onToast(`正在生成${kind === 'check' ? '检测报告' : '润色报告'} PDF…`);
      setPrinting(kind);
    },
    [printing, onToast],
  );

  const printed = useCallback(
    async (kind: ReportKind) => {
      const name = reportFileName(kind, paper.title);
      if (hostBridgeAvailable()) {
        // The printed PDF takes its title from the document's.
        const title = document.title;
        document.title = reportTitle(kind, paper.title);
        const outcome = await savePdfThroughHost(name, fetchFromPage);
        document.title = title;
        // The buttons are free again before the toast says the file is saved: a click right after it must work.
        flushSync(() => setPrinting(undefined));
        if (outcome.ok) {
          setMade((prev) => ({ ...prev, [kind]: outcome.value }));
          const saved = `${outcome.value.name}（${outcome.value.folder}）`;
          onToast(auto.current ? `检测报告已自动保存：${saved}` : `已保存：${saved}`);
        } else {
          onToast(auto.current ? `自动下载报告失败：${outcome.message}` : outcome.message);
        }
      } else {
        // The browser's save-as-PDF names the file after the document title.
        const title = document.title;
        document.title = name.replace(/\.pdf$/, '');
        window.print();
        document.title = title;
        onToast(`已打开打印：选择「另存为 PDF」保存 ${name}`);
      }
      setPrinting(undefined);
    },
    [paper.title, onToast],
  );

  const showPreview = useCallback((kind: ReportKind) => setPreviewing(kind), []);

  const preview = useCallback(
    (kind: ReportKind) => {
      const file = made[kind];
      if (!file || !hostBridgeAvailable()) return setPreviewing(kind);
      void openThroughHost(file.path, fetchFromPage).then((opened) => {
        if (opened) onToast(`已用系统查看器打开：${file.name}`);
        else setPreviewing(kind);
      });
    },
    [made, onToast],
  );

  const element = (
    <>
      {printing &&
        version &&
        createPortal(
          <div className="report-print">
            <ReportDocument
              kind={printing}
              paper={paper}
              version={version}
              now={now.current}
              onPaged={() => void printed(printing)}
            />
          </div>,
          document.body,
        )}
      {previewing && version && (
        <div className="report-preview" role="dialog" aria-label="报告预览">
          <div className="rpv-bar">
            <h3>{previewing === 'check' ? '论文检测报告' : '结构及润色报告'} · 预览</h3>
            <button
              type="button"
              className="btn btn-primary btn-sm"
              disabled={Boolean(printing)}
              onClick={() => make(previewing)}
            >
              ⤓ 下载 PDF
            </button>
            <button type="button" className="btn btn-sm" onClick={() => setPreviewing(undefined)}>
              关闭
            </button>
          </div>
          <div className="rpv-stage">
            <ReportDocument kind={previewing} paper={paper} version={version} now={now.current} />
          </div>
        </div>
      )}
    </>
  );

  return { made, busy: Boolean(printing), make, preview, showPreview, element };
}

/** Ctrl D (⌘ D) makes the check report, as the head's "下载报告" does, whenever a report can be made. */
export function useDownloadShortcut(download: (() => void) | undefined): void {
  useEffect(() => {
    if (!download) return;
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || (event.key !== 'd' && event.key !== 'D')) return;
      // The engine's own Ctrl D (a bookmark) has no place in the app.
      event.preventDefault();
      download();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [download]);
}
