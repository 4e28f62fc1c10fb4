// The ways to hand in the revised .docx of a paper: the chooser or a drop. The file is
// analysed here; the review itself starts from `onRevise`.

import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import type { DocSource } from '../intake/analyzeDocx';
import { startAnalysis, type RunningAnalysis } from '../intake/analysisWorker';
import type { DocAnalysis } from '../records/docTypes';
import { sourceFromFile } from '../intake/fileSources';
import { ANALYSIS_FALLBACK_MESSAGE } from '../intake/newReviewModel';
import { useHostDrop, useNoStrayFileDrops } from '../intake/useDocxDrop';

export interface RevisionProps {
  /** Called with the analysis of the revised document once it is read. */
  onRevise: (doc: DocAnalysis) => void;
}

/** The page head's way in: a button that opens the chooser. */
export function RevisionButton({
  onRevise,
  label = '上传修改稿',
  primary = false,
}: RevisionProps & { label?: string; primary?: boolean }) {
  const { input, choose, running, error } = useRevisionInput(onRevise);
  return (
    <>
      {input}
      <button
        type="button"
        className={primary ? 'btn btn-primary btn-sm' : 'btn btn-sm'}
        disabled={running}
        onClick={choose}
      >
        {running ? '解析中…' : label}
      </button>
      {error !== null && (
        <span className="rev-err" role="alert">
          {error}
        </span>
      )}
    </>
  );
}

/** A zone to drop the revised document on, or to click for the chooser. */
export function RevisionZone({ onRevise }: RevisionProps) {
  const zone = useRef<HTMLDivElement>(null);
  const { input, choose, take, running, error } = useRevisionInput(onRevise);
  useHostDrop(zone, take);
  useNoStrayFileDrops(zone);
  const onKey = (e: KeyboardEvent) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
      e.preventDefault();
      choose();
    }
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (file) take(sourceFromFile(file));
  };
  return (
    <div
      ref={zone}
      className="rev-drop"
      role="button"
      tabIndex={0}
      aria-busy={running}
      data-testid="revision-drop"
      onClick={choose}
      onKeyDown={onKey}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDrop={onDrop}
    >
      {input}
      <b>{running ? '正在解析修改稿…' : '把修改稿拖到这里复审'}</b>
      <span>或点击选择 .docx · 由评审服务按本文的配置重新评审，并与上一版对照</span>
      {error !== null && (
        <span className="rev-err" role="alert">
          解析失败：{error}
        </span>
      )}
    </div>
  );
}

/**
 * The hidden chooser and the analysis of the revised document: an analysis that fails
 * says why in place; a newer file replaces one still being read.
 */
function useRevisionInput(onRevise: (doc: DocAnalysis) => void) {
  const chooser = useRef<HTMLInputElement>(null);
  const { running, error, analyse } = useRevisionAnalysis(onRevise);
  const take = (source: DocSource) => {
    void analyse(source).finally(() => {
      if (chooser.current) chooser.current.value = '';
    });
  };
  const choose = () => {
    if (!running) chooser.current?.click();
  };
  const input = (
    <input
      ref={chooser}
      type="file"
      accept=".docx"
      hidden
      data-testid="revision-chooser"
      onClick={(e) => e.stopPropagation()}
      onChange={(e) => {
        const file = e.target.files?.[0];
        if (file) take(sourceFromFile(file));
      }}
    />
  );
  return { chooser, input, choose, take, running, error };
}

function useRevisionAnalysis(onRevise: (doc: DocAnalysis) => void) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const current = useRef<RunningAnalysis | null>(null);
  const revise = useRef(onRevise);
  useEffect(() => {
    revise.current = onRevise;
  });
  // Leaving the page abandons an analysis still running.
  useEffect(() => () => current.current?.cancel(), []);

  const analyse = async (source: DocSource) => {
    current.current?.cancel();
    const run = startAnalysis(source);
    current.current = run;
    setRunning(true);
    setError(null);
    let result: Awaited<RunningAnalysis['result']>;
    try {
      result = await run.result;
    } catch {
      result = { ok: false, message: ANALYSIS_FALLBACK_MESSAGE };
    }
    if (current.current !== run) return;
    current.current = null;
    setRunning(false);
    if (result === null) return;
    if (result.ok) revise.current(result.value);
    else setError(result.message || ANALYSIS_FALLBACK_MESSAGE);
  };
  return { running, error, analyse };
}
