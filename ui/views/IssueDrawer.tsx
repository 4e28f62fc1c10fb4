import { useEffect, useRef } from 'react';
import { severityModifier, statusLabels, type Issue, type IssueStatus, type PaperVersion } from '../records';
import { copyText } from './clipboard';
import { issueWhere, paragraphContext } from './serviceFindings';

export interface IssueDrawerProps {
  issue: Issue | undefined;
  open: boolean;
  /** The version the issue belongs to, for the paragraph around its quote. */
  version: PaperVersion;
  /** Place of the issue in the list the drawer walks (from 0), and that list's length. */
  position: { index: number; total: number };
  onPrevious: () => void;
  onNext: () => void;
  onClose: () => void;
  onStatus: (issue: Issue, status: IssueStatus, toast: string) => void;
  onToast: (text: string) => void;
}

/** ← / → walk the issues while the drawer is open, Esc closes it; keys typed into a field are left alone. */
function useDrawerKeys(open: boolean, onPrevious: () => void, onNext: () => void, onClose: () => void) {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (target?.closest('input, textarea, select, [contenteditable="true"]')) return;
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (event.key === 'ArrowLeft') onPrevious();
      else if (event.key === 'ArrowRight') onNext();
      else if (event.key === 'Escape') onClose();
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onPrevious, onNext, onClose]);
}

export function IssueDrawer({
  issue,
  open,
  version,
  position,
  onPrevious,
  onNext,
  onClose,
  onStatus,
  onToast,
}: IssueDrawerProps) {
  const panel = useRef<HTMLElement>(null);
  useEffect(() => {
    // A closed drawer stays in the page for its slide-out; keep it out of the tab order.
    if (panel.current) panel.current.inert = !open;
  }, [open]);
  useDrawerKeys(open, onPrevious, onNext, onClose);

  const copyFix = async (current: Issue) => {
    // An empty rewrite counts as none, so the user still gets something usable.
    const outcome = await copyText(current.rewrite || current.advice);
    if (outcome === 'copied') onToast('改法已复制');
    else if (outcome === 'failed') onToast('复制失败，请手动选择');
  };

  const sev = issue ? severityModifier(issue.sev) : '';
  const context = issue && paragraphContext(version, issue);
  return (
    <>
      <div className={open ? 'drawer-mask show' : 'drawer-mask'} onClick={onClose} />
      <aside
        ref={panel}
        className={open ? 'drawer wide show' : 'drawer wide'}
        role="dialog"
        aria-label="问题详情"
        aria-hidden={!open}
      >
        <div className="drawer-h">
          <h3>问题详情</h3>
          {position.total > 1 && (
            <span className="dw-nav">
              <button
                type="button"
                className="iconbtn"
                aria-label="上一条"
                title="上一条（←）"
                disabled={position.index <= 0}
                onClick={onPrevious}
              >
                ‹
              </button>
              <span className="dw-pos">
                {position.index + 1} / {position.total}
              </span>
              <button
                type="button"
                className="iconbtn"
                aria-label="下一条"
                title="下一条（→）"
                disabled={position.index >= position.total - 1}
                onClick={onNext}
              >
                ›
              </button>
            </span>
          )}
          <button type="button" className="iconbtn" aria-label="关闭" onClick={onClose}>
            ✕
          </button>
        </div>
        {issue && (
          <>
            <div className="drawer-b">
              <div className="dw-top">
                <span className={`sev-tag ${sev}`}>{issue.sev}</span>
                <span className={`status-pill ${issue.status}`}>{statusLabels[issue.status]}</span>
                <span className="dw-where">{issueWhere(issue)}</span>
              </div>
              <div className="dw-title">{issue.title}</div>
              <div className="dw-sec">
                <div className="dw-lb">原文</div>
                <div className="dw-quote">{issue.quote}</div>
              </div>
              {context && (
                <div className="dw-sec">
                  <div className="dw-lb">所在段落</div>
                  <div className="dw-para" aria-label="所在段落">
                    {context.before}
                    {context.quote && <mark>{context.quote}</mark>}
                    {context.after}
                  </div>
                </div>
              )}
              <div className="dw-sec">
                <div className="dw-lb">违反了哪条</div>
                <div className="dw-clause">{issue.clause}</div>
              </div>
              <div className="dw-sec">
                <div className="dw-lb">怎么改</div>
                <div className="dw-advice">{issue.advice}</div>
              </div>
              {issue.rewrite && (
                <div className="dw-sec">
                  <div className="dw-lb">改前 / 改后</div>
                  <div className="ba2">
                    <div className="b before">
                      <div className="bl">改前</div>
                      {issue.quote}
                    </div>
                    <div className="b after">
                      <div className="bl">改后（可直接改用）</div>
                      {issue.rewrite}
                    </div>
                  </div>
                </div>
              )}
            </div>
            <div className="drawer-f">
              {/* A settled issue offers only the way back, so a second press cannot pass for a new decision. */}
              {issue.status === 'open' ? (
                <button
                  type="button"
                  className="btn btn-primary"
                  onClick={() => onStatus(issue, 'fixed', '已标记为已改')}
                >
                  ✓ 标为已改
                </button>
              ) : (
                <button type="button" className="btn btn-primary" onClick={() => onStatus(issue, 'open', '已改回待改')}>
                  改回待改
                </button>
              )}
              <button type="button" className="btn" onClick={() => void copyFix(issue)}>
                复制改法
              </button>
              {issue.status === 'open' && (
                <button
                  type="button"
                  className="btn btn-ghost"
                  onClick={() => onStatus(issue, 'ignored', '已忽略这条')}
                >
                  忽略
                </button>
              )}
            </div>
          </>
        )}
      </aside>
    </>
  );
}
