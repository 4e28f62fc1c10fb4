import { useEffect, useRef, type MouseEvent } from 'react';
import type { Paper } from '../records';
import { SearchIcon } from './icons';
import { paletteEntries, visibleEntries, type PaletteAction } from './palette';

export interface CommandPaletteProps {
  open: boolean;
  /** Changes on every opening, so an opening while already open takes the focus back as well. */
  openedAt: number;
  query: string;
  papers: readonly Paper[];
  onQuery: (query: string) => void;
  onClose: () => void;
  onRun: (action: PaletteAction) => void;
}

export function CommandPalette({ open, openedAt, query, papers, onQuery, onClose, onRun }: CommandPaletteProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (open) input.current?.focus();
  }, [open, openedAt]);

  const rows = open ? visibleEntries(paletteEntries(papers), query) : [];
  // Only a press on the layer itself closes; presses inside the box bubble up with another target.
  const pressLayer = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  return (
    <div className={open ? 'cmdk show' : 'cmdk'} onMouseDown={pressLayer}>
      <div className="cmdk-box" role="dialog" aria-modal="true" aria-label="搜索论文 / 跳转页面">
        <div className="cmdk-in">
          <SearchIcon />
          <input
            ref={input}
            value={query}
            placeholder="搜索论文 / 跳转页面…"
            onChange={(event) => onQuery(event.target.value)}
          />
        </div>
        <div role="listbox">
          {rows.map((entry, index) => (
            <div
              key={`${index}-${entry.label}`}
              className="cmdk-item"
              role="option"
              aria-selected="false"
              onClick={() => {
                onClose();
                onRun(entry.run);
              }}
            >
              ▸ {entry.label}
              <span>{entry.hint}</span>
            </div>
          ))}
          {open && rows.length === 0 && <div className="cmdk-item none">没有匹配项</div>}
        </div>
      </div>
    </div>
  );
}
