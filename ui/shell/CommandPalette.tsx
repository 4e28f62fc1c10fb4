import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import type { Paper } from '../records';
import { SearchIcon } from './icons';
import { moveHighlight, paletteEntries, visibleEntries, type PaletteAction, type PaletteEntry } from './palette';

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

  // The highlighted row is view state: it starts on the first row with every opening and every query.
  // It is kept with the opening and query it was chosen for, so a new query is on its first row in the
  // very render that shows it; an Enter typed right after the query can never open a stale row.
  const listKey = `${openedAt}\u0000${query}`;
  const [highlight, setHighlight] = useState({ listKey, index: 0 });
  const active = highlight.listKey === listKey ? highlight.index : 0;
  const setActive = (next: (index: number) => number) => setHighlight({ listKey, index: next(active) });

  const rows = open ? visibleEntries(paletteEntries(papers), query) : [];
  const choose = (entry: PaletteEntry) => {
    onClose();
    onRun(entry.run);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((index) => moveHighlight(index, event.key === 'ArrowDown' ? 1 : -1, rows.length));
    } else if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
      const entry = rows[active];
      if (entry) {
        event.preventDefault();
        choose(entry);
      }
    }
  };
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
            role="combobox"
            aria-expanded={open}
            aria-controls="cmdk-rows"
            aria-activedescendant={rows[active] ? `cmdk-row-${active}` : undefined}
            onChange={(event) => onQuery(event.target.value)}
            onKeyDown={onKey}
          />
        </div>
        <div role="listbox" id="cmdk-rows">
          {rows.map((entry, index) => (
            <div
              key={`${index}-${entry.label}`}
              id={`cmdk-row-${index}`}
              className={index === active ? 'cmdk-item on' : 'cmdk-item'}
              role="option"
              aria-selected={index === active}
              onMouseMove={() => setActive(() => index)}
              onClick={() => choose(entry)}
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
