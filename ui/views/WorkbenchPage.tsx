import type { CSSProperties, KeyboardEvent } from 'react';
import type { Paper } from '../records';
import type { ReviewTask } from '../records/task';
import {
  deriveWorkbench,
  figureText,
  ringCircumference,
  ringRadius,
  scoreWithUnit,
  type ContinueBanner,
  type KeyFigure,
  type TaskCard,
  type Tone,
} from './workbenchModel';
import './workbench.css';

export interface WorkbenchPageProps {
  papers: readonly Paper[];
  task: ReviewTask | null | undefined;
  onOpen: (paperId: string) => void;
  onNew: () => void;
  onOpenTask: () => void;
  /** Starts a failed review again with its configuration. */
  onRetryTask?: () => void;
  /** Removes a failed review's card. */
  onDismissTask?: () => void;
}

const toneColour: Record<Tone, string | undefined> = {
  normal: undefined,
  sev0: 'var(--sev0)',
  up: 'var(--up)',
  down: 'var(--down)',
};

function stagger(index: number): CSSProperties {
  return { '--i': index } as CSSProperties;
}

/** Rows and cards act as buttons: Enter and Space work like a click. */
function onActivateKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      action();
    }
  };
}

function Banner({ banner, onOpen }: { banner: ContinueBanner; onOpen: (paperId: string) => void }) {
  return (
    <div className="wb-continue">
      <div className="wb-c-body">
        <div className="wb-c-tag">继续上次</div>
        <div className="wb-c-title">{banner.title}</div>
        <div className="wb-c-meta">
          {scoreWithUnit(banner.score)} · <b>{banner.open} 条待改</b>（P0 {banner.p0} 条）· {banner.updatedAt}
        </div>
      </div>
      <div className="wb-c-acts">
        <button type="button" className="btn" onClick={() => onOpen(banner.paperId)}>
          继续修改
        </button>
      </div>
      <div className="wb-c-score" aria-label={scoreWithUnit(banner.score)}>
        <svg width="66" height="66" viewBox="0 0 66 66" aria-hidden="true">
          <circle cx="33" cy="33" r={ringRadius} fill="none" stroke="rgba(255,255,255,.22)" strokeWidth="5" />
          <circle
            cx="33"
            cy="33"
            r={ringRadius}
            fill="none"
            stroke="#fff"
            strokeWidth="5"
            strokeLinecap="round"
            strokeDasharray={ringCircumference}
            strokeDashoffset={banner.ringOffset}
            transform="rotate(-90 33 33)"
          />
        </svg>
        <span>{figureText(banner.score)}</span>
      </div>
    </div>
  );
}

function EmptyBanner({ onNew }: { onNew: () => void }) {
  return (
    <div className="wb-empty">
      <b>还没有待改的论文</b>
      <p>上传一篇论文，拿到第一份可执行的评审意见。</p>
      <button type="button" className="btn btn-primary btn-sm" onClick={onNew}>
        新建评审
      </button>
    </div>
  );
}

function Figure({ figure, index }: { figure: KeyFigure; index: number }) {
  return (
    <div className="wb-stat stagger" style={stagger(index)}>
      <div className="l" style={{ color: toneColour[figure.labelTone] }}>
        {figure.label}
      </div>
      <div className="v" style={{ color: toneColour[figure.valueTone] }}>
        {figure.value}
        {figure.unit && <small>{figure.unit}</small>}
      </div>
      <div className="d">{figure.detail}</div>
    </div>
  );
}

function FailedTask({ card, onRetry, onDismiss }: { card: TaskCard; onRetry?: () => void; onDismiss?: () => void }) {
  return (
    <div className="task-card failed" role="alert">
      <div className="th">
        <span>{card.heading}</span>
        <span className="badge warn">{card.badge}</span>
      </div>
      <div className="task-error">{card.error}</div>
      <div className="task-meta">
        <span>{card.remainLine}</span>
        <span className="task-acts">
          {onDismiss && (
            <button type="button" className="btn btn-sm btn-ghost" onClick={onDismiss}>
              关闭
            </button>
          )}
          {onRetry && (
            <button type="button" className="btn btn-sm btn-primary" onClick={onRetry}>
              重试
            </button>
          )}
        </span>
      </div>
    </div>
  );
}

function RunningTask({ card, onOpenTask }: { card: TaskCard; onOpenTask: () => void }) {
  return (
    <div className="task-card" role="button" tabIndex={0} onClick={onOpenTask} onKeyDown={onActivateKey(onOpenTask)}>
      <div className="th">
        <span>{card.heading}</span>
        <span className="badge run">{card.badge}</span>
      </div>
      <div className="task-bar">
        <i style={{ width: card.barWidth }} />
      </div>
      <div className="task-meta">
        <span>{card.phase}</span>
        <span>{card.remainLine}</span>
      </div>
    </div>
  );
}

export function WorkbenchPage({
  papers,
  task,
  onOpen,
  onNew,
  onOpenTask,
  onRetryTask,
  onDismissTask,
}: WorkbenchPageProps) {
  const model = deriveWorkbench(papers, task);
  return (
    <div className="page wide">
      <div className="page-h">
        <div>
          <h2>工作台</h2>
          <p>{model.headLine}</p>
        </div>
        <div className="r">
          <button type="button" className="btn btn-primary btn-sm" onClick={onNew}>
            ＋ 新建评审
          </button>
        </div>
      </div>

      {model.banner ? <Banner banner={model.banner} onOpen={onOpen} /> : <EmptyBanner onNew={onNew} />}

      <div className="wb-stats">
        {model.figures.map((figure, index) => (
          <Figure key={figure.label} figure={figure} index={index} />
        ))}
      </div>

      {model.task &&
        (model.task.error !== undefined ? (
          <FailedTask card={model.task} onRetry={onRetryTask} onDismiss={onDismissTask} />
        ) : (
          <RunningTask card={model.task} onOpenTask={onOpenTask} />
        ))}

      <div className="wb-grid">
        <section className="card card-pad" aria-label="待办">
          <div className="card-h">
            <h3>待办</h3>
            <button type="button" className="more" onClick={onNew}>
              ＋ 新建
            </button>
          </div>
          <div className="todo">
            {model.todo.length === 0 && <div className="todo-empty">全部处理完了。</div>}
            {model.todo.map((row, index) => (
              <div
                key={row.paperId}
                className="todo-row todo-3 stagger"
                style={stagger(4 + index)}
                role="button"
                tabIndex={0}
                onClick={() => onOpen(row.paperId)}
                onKeyDown={onActivateKey(() => onOpen(row.paperId))}
              >
                <div className="todo-main">
                  <div className="t">{row.title}</div>
                  <div className="m">{row.meta}</div>
                </div>
                <div className="todo-count">
                  <span className="p0">P0 {row.p0}</span>
                  <span className="sep">·</span>
                  <span className="n">{row.open} 条</span>
                </div>
                <div className="todo-score">{scoreWithUnit(row.score)}</div>
              </div>
            ))}
          </div>
        </section>

        <section className="card card-pad" aria-label="最近更新">
          <div className="card-h">
            <h3>最近更新</h3>
          </div>
          <div className="todo">
            {model.recent.length === 0 && <div className="todo-empty">还没有检测记录。</div>}
            {model.recent.map((row) => (
              <div
                key={row.paperId}
                className="todo-row todo-2"
                role="button"
                tabIndex={0}
                onClick={() => onOpen(row.paperId)}
                onKeyDown={onActivateKey(() => onOpen(row.paperId))}
              >
                <div className="todo-main">
                  <div className="t">
                    {row.title}
                    {row.mark && <span className="badge sample-mark">{row.mark}</span>}
                  </div>
                  <div className="m">{row.meta}</div>
                </div>
                <div className="todo-score">{figureText(row.score)}</div>
              </div>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}
