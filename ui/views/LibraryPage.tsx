import { useState, type CSSProperties } from 'react';
import { severityModifier, type Paper } from '../records';
import {
  chipLabels,
  libraryFilters,
  paperCard,
  visiblePapers,
  type LibraryFilter,
  type PaperCard,
} from './libraryModel';
import { LibraryBackupBar, type LibraryBackupActions } from './LibraryBackupBar';
import { SampleMark } from './ProvenanceLine';
import './library.css';

export interface LibraryPageProps {
  papers: readonly Paper[];
  onOpen: (paperId: string) => void;
  onNew: () => void;
  backup?: LibraryBackupActions;
}

export function LibraryPage({ papers, onOpen, onNew, backup }: LibraryPageProps) {
  const [filter, setFilter] = useState<LibraryFilter>('all');
  const [dropping, setDropping] = useState(false);
  const [search, setSearch] = useState('');
  const chips = chipLabels(papers);
  const visible = visiblePapers(papers, filter, search);

  const clearFilters = () => {
    setFilter('all');
    setSearch('');
  };

  return (
    <div
      className={dropping ? 'page wide lib-drop' : 'page wide'}
      onDragOver={(event) => {
        if (!backup || !event.dataTransfer.types.includes('Files')) return;
        event.preventDefault();
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(event) => {
        setDropping(false);
        const file = event.dataTransfer.files[0];
        if (!backup || !file) return;
        event.preventDefault();
        backup.onImport(file);
      }}
    >
      <div className="page-h">
        <div>
          <h2>论文库</h2>
          <p>按论文聚合，每篇保留全部版本。点开可看分数变化与待改清单。</p>
        </div>
        <div className="r">
          <button type="button" className="btn btn-primary btn-sm" onClick={onNew}>
            ＋ 新建评审
          </button>
        </div>
      </div>

      <div className="toolbar">
        <label className="inp">
          <span aria-hidden="true">🔍</span>
          <input
            type="text"
            value={search}
            placeholder="搜索论文标题…"
            aria-label="搜索论文标题"
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
        {libraryFilters.map((f) => (
          <button
            key={f}
            type="button"
            className={f === filter ? 'chip on' : 'chip'}
            aria-pressed={f === filter}
            onClick={() => setFilter(f)}
          >
            {chips[f]}
          </button>
        ))}
      </div>
      {backup && <LibraryBackupBar papers={papers} actions={backup} />}

      {visible.length === 0 ? (
        <div className="empty">
          <div className="e-ic">▤</div>
          <b>没有匹配的论文</b>
          <p>换个关键词，或清除筛选条件试试</p>
          <button type="button" className="btn btn-sm" onClick={clearFilters}>
            清除筛选
          </button>
        </div>
      ) : (
        <div className="paper-grid">
          {visible.map((paper, index) => (
            <PaperCardView key={paper.id} card={paperCard(paper)} paper={paper} index={index} onOpen={onOpen} />
          ))}
        </div>
      )}
    </div>
  );
}

function PaperCardView({
  card,
  paper,
  index,
  onOpen,
}: {
  card: PaperCard;
  paper: Paper;
  index: number;
  onOpen: (id: string) => void;
}) {
  const titleId = `pcard-title-${card.id}`;
  return (
    <article
      className="pcard stagger"
      style={{ '--i': index } as CSSProperties}
      aria-labelledby={titleId}
      onClick={() => onOpen(card.id)}
    >
      <div className="pcard-h">
        <div className="pcard-main">
          <div className="pcard-title" id={titleId}>
            {card.title}
          </div>
          <SampleMark paper={paper} />
          <div className="pcard-meta">{card.meta}</div>
        </div>
        {card.score ? (
          <div className="pcard-score" style={{ color: card.score.color }}>
            {card.score.text}
            <small>满分 100</small>
          </div>
        ) : (
          <span className="badge idle">{card.scoreBadge ?? '未检测'}</span>
        )}
      </div>

      {card.peek.length > 0 && (
        <div className="pcard-peek">
          {card.peek.map((line, k) => (
            <div key={k} className="pk">
              <span className={`sev-dot ${severityModifier(line.sev)}`} />
              <span className="t">{line.title}</span>
            </div>
          ))}
          {card.peekMore > 0 && <div className="more">还有 {card.peekMore} 条…</div>}
        </div>
      )}

      <div className="pcard-foot">
        {card.foot.kind === 'draft' ? (
          <span>{card.foot.text}</span>
        ) : (
          <>
            <span>v{card.foot.versions}</span>
            <span>·</span>
            <span>{card.foot.date}</span>
            {card.foot.open > 0 ? (
              <span className="pcard-todo">
                · {card.foot.open} 条待改（P0 {card.foot.openP0}）
              </span>
            ) : (
              <span className="pcard-ok">· 已达标</span>
            )}
            {card.foot.change && <span style={{ color: card.foot.change.color }}>{card.foot.change.text}</span>}
            {card.foot.counts && <span className="pcard-counts">· {card.foot.counts}</span>}
          </>
        )}
        <span className="acts">
          <button
            type="button"
            className="btn btn-sm"
            onClick={(event) => {
              // The card opens the paper too; one click must open it once.
              event.stopPropagation();
              onOpen(card.id);
            }}
          >
            {card.action}
          </button>
        </span>
      </div>
    </article>
  );
}
