import { isNavItemCurrent, navBadge, navGroups, type PageId } from './navigation';

export interface SidebarProps {
  page: PageId;
  paperCount: number;
  updateCount: number;
  onNavigate: (page: PageId) => void;
}

export function Sidebar({ page, paperCount, updateCount, onNavigate }: SidebarProps) {
  return (
    <aside className="side">
      <div className="brand">
        <div className="brand-mark" aria-hidden="true">
          i
        </div>
        <div>
          <b>inkwren</b>
          <small>本机论文评审</small>
        </div>
      </div>
      <nav className="nav">
        {navGroups.map((group) => (
          <div key={group.label} className="nav-group">
            <div className="nav-label">{group.label}</div>
            {group.items.map((item) => {
              const badge = navBadge(item.id, paperCount, updateCount);
              const current = isNavItemCurrent(item.id, page);
              return (
                <button
                  key={item.id}
                  type="button"
                  className={current ? 'nav-item on' : 'nav-item'}
                  aria-current={current ? 'page' : undefined}
                  onClick={() => onNavigate(item.id)}
                >
                  <span className="nav-ico" aria-hidden="true">
                    {item.ico}
                  </span>
                  {item.label}
                  {badge !== null && <span className={item.id === 'assets' ? 'nav-num upd' : 'nav-num'}>{badge}</span>}
                </button>
              );
            })}
          </div>
        ))}
      </nav>
      <div className="user">
        <div className="user-id">
          <div className="user-t">本机评审</div>
          <div className="user-s">论文不离开这台电脑</div>
        </div>
        <button type="button" className="iconbtn" title="设置" aria-label="设置" onClick={() => onNavigate('settings')}>
          ⚙
        </button>
      </div>
    </aside>
  );
}
