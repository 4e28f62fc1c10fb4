import { BellIcon, SearchIcon } from './icons';
import { crumbFor, updatePillText, type PageId } from './navigation';

export interface TopBarProps {
  page: PageId;
  updateCount: number;
  hasTask: boolean;
  onSearch: () => void;
  onBell: () => void;
  onNavigate: (page: PageId) => void;
}

export function TopBar({ page, updateCount, hasTask, onSearch, onBell, onNavigate }: TopBarProps) {
  const crumb = crumbFor(page);
  const pill = updatePillText(updateCount);
  return (
    <header className="top">
      <div className="crumb">{crumb.emphasised ? <b>{crumb.text}</b> : crumb.text}</div>
      <div className="top-right">
        <button type="button" className="searchbox" onClick={onSearch}>
          <SearchIcon />
          搜索论文、跳转… <kbd>Ctrl K</kbd>
        </button>
        {pill !== null && (
          <button type="button" className="upd-dot" onClick={() => onNavigate('assets')}>
            {pill}
          </button>
        )}
        <button type="button" className="iconbtn" aria-label="通知" onClick={onBell}>
          <BellIcon />
          {hasTask && <span className="dot" />}
        </button>
        <button type="button" className="iconbtn" aria-label="产品介绍" onClick={() => onNavigate('intro')}>
          ?
        </button>
      </div>
    </header>
  );
}
