import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import {
  checkItemOptions,
  disciplineOptions,
  knowledgeBaseOptions,
  paperTypeOptions,
  referenceFormatOptions,
  reviewTemplates,
  targetLevelOptions,
  type Paper,
} from '../records';
import type { DocSource } from './analyzeDocx';
import { startAnalysis, type RunningAnalysis } from './analysisWorker';
import type { DocAnalysis, ReviewConfig } from '../records/docTypes';
import { sourceFromFile } from './fileSources';
import { useHostDrop, useNoStrayFileDrops } from './useDocxDrop';
import { RevisionPaperPicker } from './RevisionPaperPicker';
import {
  ANALYSIS_FALLBACK_MESSAGE,
  analysedToast,
  applyTemplate,
  buildReviewConfig,
  fileLine,
  initialChoices,
  languageOptions,
  revisionConfig,
  summaryRows,
  toggleEntry,
  type ReviewChoices,
  type Reviewer,
} from './newReviewModel';
import './newReview.css';

/** A file the user opened with the app; the page analyses each one once. */
export interface OpenedDocument {
  id: number;
  source: DocSource;
}

export interface NewReviewPageProps {
  onStart: (cfg: ReviewConfig) => void;
  onToast: (text: string) => void;
  opened?: OpenedDocument | null;
  onOpenedTaken?: (id: number) => void;
  /** Who will review: sets the estimate. The simulation's when not known. */
  reviewer?: Reviewer;
  /** The papers a revised document may be reviewed against, on the revision template. */
  revisable?: readonly Paper[];
  onStartRevision?: (target: { paperId: string; title: string }, cfg: ReviewConfig) => void;
}

const NOTE_PLACEHOLDER = '例如：已投过一次被拒，审稿意见说方法不清。导师要求本周五前改完。';

export function NewReviewPage({
  onStart,
  onToast,
  opened = null,
  onOpenedTaken,
  reviewer = 'simulation',
  revisable = [],
  onStartRevision,
}: NewReviewPageProps) {
  const [choices, setChoices] = useState<ReviewChoices>(initialChoices);
  const [revisedId, setRevisedId] = useState('');
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [note, setNote] = useState('');
  const { doc, running, error, analyse, cancel, discard } = useAnalysis(onToast);
  const chooser = useRef<HTMLInputElement>(null);
  const zone = useRef<HTMLDivElement>(null);

  const update = (change: (prev: ReviewChoices) => ReviewChoices) => setChoices(change);
  // On the revision template the document revises a paper of the library, the newest unless chosen.
  const revised =
    choices.template === 'revision' && onStartRevision
      ? (revisable.find((paper) => paper.id === revisedId) ?? revisable[0])
      : undefined;
  const chooseRevised = (paperId: string) => {
    const paper = revisable.find((p) => p.id === paperId);
    setRevisedId(paperId);
    if (paper) update((prev) => ({ ...prev, disc: paper.disc, target: paper.target, type: paper.type }));
  };
  const openChooser = () => chooser.current?.click();
  const clearChooser = () => {
    if (chooser.current) chooser.current.value = '';
  };
  const analyseAndReset = (source: DocSource) => void analyse(source).finally(clearChooser);

  useHostDrop(zone, analyseAndReset);
  useOpenedDocument(opened, analyseAndReset, onOpenedTaken);
  useNoStrayFileDrops(zone);
  // Absent while there is nothing to start, so the button and Ctrl ↵ both wait for the analysis.
  const start =
    doc && !running
      ? () => {
          if (revised && onStartRevision) {
            const target = { paperId: revised.id, title: revised.title };
            onStartRevision(target, revisionConfig(revised, doc, choices, note));
          } else {
            onStart(buildReviewConfig(choices, doc, note));
          }
        }
      : undefined;
  useStartShortcut(start);

  const onZoneClick = () => {
    if (!running) openChooser();
  };
  const onZoneKey = (e: KeyboardEvent) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
      e.preventDefault();
      onZoneClick();
    }
  };
  const onDragOver = (e: DragEvent) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (file) analyseAndReset(sourceFromFile(file));
  };
  const besideZone = (action: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    action();
  };

  return (
    <div className="page">
      <div className="page-h">
        <div>
          <h2>新建评审</h2>
          <p>选模板 → 上传论文 → 确认三个必填项。其余设置已按模板预填。</p>
        </div>
      </div>

      <div className="tpl-row">
        {reviewTemplates.map((t) => (
          <button
            type="button"
            key={t.key}
            className={choices.template === t.key ? 'tpl on' : 'tpl'}
            aria-pressed={choices.template === t.key}
            onClick={() => {
              update((prev) => applyTemplate(prev, t));
              onToast(`已套用模板：${t.name}`);
              if (t.key === 'revision' && revisable[0]) chooseRevised(revised?.id ?? revisable[0].id);
            }}
          >
            <b>{t.name}</b>
            <span>{t.desc}</span>
          </button>
        ))}
      </div>

      {choices.template === 'revision' && onStartRevision && (
        <RevisionPaperPicker papers={revisable} value={revised?.id ?? ''} onChoose={chooseRevised} />
      )}

      <div className="detect">
        <div>
          <div className="card card-pad nr-file">
            <input
              ref={chooser}
              type="file"
              accept=".docx"
              hidden
              data-testid="docx-chooser"
              onChange={(e) => {
                const file = e.target.files?.[0];
                if (file) analyseAndReset(sourceFromFile(file));
              }}
            />
            <div
              ref={zone}
              className={doc ? 'drop-big has' : 'drop-big'}
              tabIndex={0}
              aria-busy={running}
              data-testid="drop-zone"
              onClick={onZoneClick}
              onKeyDown={onZoneKey}
              onDragOver={onDragOver}
              onDrop={onDrop}
            >
              <ZoneContent
                doc={doc}
                running={running}
                onCancel={besideZone(cancel)}
                onReplace={besideZone(openChooser)}
                onRemove={besideZone(discard)}
              />
            </div>
            {error !== null && (
              <div className="drop-err" role="alert">
                <b>解析失败</b>
                <div>{error}</div>
                <button type="button" className="btn btn-sm" onClick={openChooser}>
                  重新选择
                </button>
              </div>
            )}
            <div className="drop-foot">
              <span>ⓘ 文件仅在本机解析，不上传</span>
              <span>.docx · ≤50 MB</span>
            </div>
          </div>

          <div className="cfg-grid">
            <div className="cfg-block">
              <Label text="学科 " />
              <select
                className="sel"
                aria-label="学科"
                value={choices.disc}
                onChange={(e) => {
                  const disc = e.target.value;
                  update((prev) => ({ ...prev, disc }));
                }}
              >
                {disciplineOptions.map((d) => (
                  <option key={d}>{d}</option>
                ))}
              </select>
              <Label text="论文语言 " />
              <RadioGroup
                label="论文语言"
                options={languageOptions}
                value={choices.language}
                onChoose={(language) => update((prev) => ({ ...prev, language }))}
              />
              <Label text="目标层级 " />
              <SingleChoice
                label="目标层级"
                options={targetLevelOptions}
                value={choices.target}
                onChoose={(target) => update((prev) => ({ ...prev, target }))}
              />
            </div>
            <div className="cfg-block">
              <Label text="论文类型 " />
              <SingleChoice
                label="论文类型"
                options={paperTypeOptions}
                value={choices.type}
                onChoose={(type) => update((prev) => ({ ...prev, type }))}
              />
            </div>
          </div>

          <div className="card card-pad nr-adv">
            <button
              type="button"
              className="adv-toggle"
              aria-expanded={advancedOpen}
              onClick={() => setAdvancedOpen((open) => !open)}
            >
              <span aria-hidden="true">{advancedOpen ? '▾' : '▸'}</span>
              <span> 高级设置 </span>
              <span className="adv-hint">知识库 / 检测项 / 文献格式</span>
            </button>
            {advancedOpen && (
              <div className="adv-body">
                <div className="cfg-lb">知识库比对</div>
                <MultiChoice
                  label="知识库比对"
                  options={knowledgeBaseOptions}
                  chosen={choices.kb}
                  onToggle={(entry) => update((prev) => ({ ...prev, kb: toggleEntry(prev.kb, entry) }))}
                />
                <div className="cfg-lb">检测项 / Skill</div>
                <MultiChoice
                  label="检测项"
                  options={checkItemOptions}
                  chosen={choices.skills}
                  onToggle={(entry) => update((prev) => ({ ...prev, skills: toggleEntry(prev.skills, entry) }))}
                />
                <div className="cfg-lb">参考文献格式</div>
                <SingleChoice
                  label="参考文献格式"
                  options={referenceFormatOptions}
                  value={choices.norm}
                  onChoose={(norm) => update((prev) => ({ ...prev, norm }))}
                />
                <div className="cfg-lb">补充说明（选填）</div>
                <input
                  className="sel"
                  aria-label="补充说明"
                  placeholder={NOTE_PLACEHOLDER}
                  value={note}
                  onChange={(e) => setNote(e.target.value)}
                />
              </div>
            )}
          </div>
        </div>

        <aside className="sum-card" aria-label="本次评审">
          <h3>本次评审</h3>
          {summaryRows(choices, doc, reviewer).map(([label, value]) => (
            <div className="kv" key={label}>
              <span>{label}</span>
              <span>{value}</span>
            </div>
          ))}
          <button type="button" className="btn btn-primary" disabled={!start} title="Ctrl ↵" onClick={start}>
            {running ? '解析中…' : revised ? '开始复审' : '开始评审'}
          </button>
          <p className="sum-note">开始后可回到工作台继续做别的事，完成后会通知你。</p>
        </aside>
      </div>
    </div>
  );
}

function ZoneContent(props: {
  doc: DocAnalysis | null;
  running: boolean;
  onCancel: (e: MouseEvent) => void;
  onReplace: (e: MouseEvent) => void;
  onRemove: (e: MouseEvent) => void;
}) {
  if (props.running) {
    return (
      <>
        <div className="drop-ic" aria-hidden="true">
          <span className="drop-spin">◌</span>
        </div>
        <div className="drop-t">正在解析文档…</div>
        <div className="drop-s busy">读取章节结构 / 统计字数 / 定位参考文献</div>
        <button type="button" className="btn btn-sm drop-cancel" onClick={props.onCancel}>
          取消
        </button>
      </>
    );
  }
  if (props.doc) {
    const doc = props.doc;
    return (
      <>
        <div className="file-row">
          <div className="file-ic">DOCX</div>
          <div className="file-main">
            <div className="file-t" title={doc.fileName}>
              {doc.fileName}
            </div>
            <div className="file-s">{fileLine(doc)}</div>
          </div>
          <div className="file-actions">
            <button type="button" className="btn btn-sm" onClick={props.onReplace}>
              更换
            </button>
            <button type="button" className="btn btn-sm" onClick={props.onRemove}>
              移除
            </button>
          </div>
        </div>
        {doc.warnings.length > 0 && (
          <div className="drop-warn">
            {doc.warnings.map((w) => (
              <div key={w}>⚠ {w}</div>
            ))}
          </div>
        )}
      </>
    );
  }
  return (
    <>
      <div className="drop-ic" aria-hidden="true">
        ↑
      </div>
      <div className="drop-t">把论文拖到这里</div>
      <div className="drop-s">或点击选择 · 支持 .docx · 最大 50 MB</div>
    </>
  );
}

function Label({ text }: { text: string }) {
  return (
    <div className="cfg-lb">
      {text}
      <span className="tag">必填</span>
    </div>
  );
}

function Chip(props: { text: string; on: boolean; onClick: () => void }) {
  return (
    <button type="button" className={props.on ? 'opt on' : 'opt'} aria-pressed={props.on} onClick={props.onClick}>
      <span className="box" aria-hidden="true">
        ✓
      </span>
      {props.text}
    </button>
  );
}

function SingleChoice(props: {
  label: string;
  options: readonly string[];
  value: string;
  onChoose: (value: string) => void;
}) {
  return <RadioGroup {...props} options={props.options.map((o) => ({ label: o, value: o }))} />;
}

/**
 * One choice among chips, as a radio group: the chosen chip is the group's one tab stop, and the arrow
 * keys move the choice (and the focus) to the next or previous chip, wrapping at the ends.
 */
function RadioGroup<T extends string>(props: {
  label: string;
  options: readonly { label: string; value: T }[];
  value: T;
  onChoose: (value: T) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const chosenAt = props.options.findIndex((o) => o.value === props.value);
  const onKey = (event: KeyboardEvent) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (step === undefined || props.options.length === 0) return;
    event.preventDefault();
    const next = (Math.max(chosenAt, 0) + step + props.options.length) % props.options.length;
    props.onChoose(props.options[next].value);
    list.current?.querySelectorAll<HTMLElement>('[role="radio"]')[next]?.focus();
  };
  return (
    <div className="opt-list" role="radiogroup" aria-label={props.label} ref={list} onKeyDown={onKey}>
      {props.options.map((o, i) => {
        const on = o.value === props.value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            tabIndex={on || (chosenAt < 0 && i === 0) ? 0 : -1}
            className={on ? 'opt on' : 'opt'}
            onClick={() => props.onChoose(o.value)}
          >
            <span className="box radio" aria-hidden="true" />
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

function MultiChoice(props: {
  label: string;
  options: readonly string[];
  chosen: readonly string[];
  onToggle: (entry: string) => void;
}) {
  return (
    <div className="opt-list" role="group" aria-label={props.label}>
      {props.options.map((o) => (
        <Chip key={o} text={o} on={props.chosen.includes(o)} onClick={() => props.onToggle(o)} />
      ))}
    </div>
  );
}

/**
 * The analysis state of the page. Drops are accepted while an analysis runs, so several may overlap: the
 * file that arrived last decides what the page shows, and the page counts as busy until every one ended.
 */
function useAnalysis(onToast: (text: string) => void) {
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
    return () => {
      mounted.current = false;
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
function useOpenedDocument(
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
/** Ctrl ↵ (⌘ ↵) starts the review whenever the start button would. */
function useStartShortcut(start: (() => void) | undefined) {
  useEffect(() => {
    if (!start) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.isComposing) return;
      event.preventDefault();
      start();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [start]);
}
