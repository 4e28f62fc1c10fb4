import { useEffect, useRef, useState } from 'react';
import type { DocSource } from './analyzeDocx';
import { prepareAnalysis, startAnalysis, type RunningAnalysis } from './analysisWorker';
import type { DocAnalysis } from '../records/docTypes';
import { ANALYSIS_FALLBACK_MESSAGE, analysedToast } from './newReviewModel';

const WARM_UP_DELAY_MS = 300;

/** A file the user opened with the app; the page analyses each one once. */
export interface OpenedDocument {
  id: number;
  source: DocSource;
}

export type Analysis = ReturnType<typeof useAnalysis>;

/**
 * The analysis state of the page. Drops are accepted while an analysis runs, so several may overlap: the
 * file that arrived last decides what the page shows, and the page counts as busy until every one ended.
 */
export function useAnalysis(onToast: (text: string) => void) {
  const [doc, setDoc] = useState<DocAnalysis | null>(null);
  const [pending, setPending] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const mounted = useRef(true);
  const runs = useRef(new Set<RunningAnalysis>());
  const cancel = () => {
    for (const run of runs.current) run.cancel();
  };
  useEffect(() => {
    mounted.current = true;
    const started = runs.current;
    // Warmed once the page has drawn, unless a document dropped elsewhere is already being read.
    const warming = setTimeout(prepareAnalysis, WARM_UP_DELAY_MS);
    return () => {
      mounted.current = false;
      clearTimeout(warming);
      for (const run of started) run.cancel();
    };
  }, []);

  const analyse = async (source: DocSource) => {
    const ticket = (latest.current += 1);
    setError(null);
    setDoc(null);
    setPending((n) => n + 1);
    let outcome: { doc: DocAnalysis } | { message: string } | null;
    const run = startAnalysis(source);
    runs.current.add(run);
    try {
      const result = await run.result;
      if (result === null) outcome = null;
      else outcome = result.ok ? { doc: result.value } : { message: result.message || ANALYSIS_FALLBACK_MESSAGE };
    } catch {
      outcome = { message: ANALYSIS_FALLBACK_MESSAGE };
    } finally {
      runs.current.delete(run);
    }
    if (!mounted.current) return;
    setPending((n) => n - 1);
    // A cancelled analysis leaves the page as the cancel left it: empty, without a message.
    if (ticket !== latest.current || outcome === null) return;
    if ('doc' in outcome) {
      setDoc(outcome.doc);
      onToast(analysedToast(outcome.doc));
    } else {
      setError(outcome.message);
    }
  };

  return { doc, running: pending > 0, error, analyse, cancel, discard: () => setDoc(null) };
}

/** Analyses a file opened with the app once: its address serves the bytes only once. */
export function useOpenedDocument(
  opened: OpenedDocument | null,
  onSource: (source: DocSource) => void,
  onTaken: ((id: number) => void) | undefined,
) {
  const latest = useRef({ onSource, onTaken });
  useEffect(() => {
    latest.current = { onSource, onTaken };
  });
  const taken = useRef(0);
  useEffect(() => {
    if (!opened || opened.id === taken.current) return;
    taken.current = opened.id;
    latest.current.onTaken?.(opened.id);
    latest.current.onSource(opened.source);
  }, [opened]);
}
