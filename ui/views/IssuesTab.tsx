import { useState } from 'react';
import { severityModifier, statusLabels, type Issue } from '../records';
import { filterButtons, filterIssues, type DetailFacts, type IssueFilter } from './detailModel';
import { UnlistedFindings } from './ServiceFindings';
import { byDimension, issueWhere } from './serviceFindings';
import { visibleIssues } from './scoreScope';
import { stagger } from './stagger';

/** The issues of the version under a severity or status filter, and a dimension's when one was chosen. */
export function IssuesTab({
  facts,
  filter,
  dimension,
  onFilter,
  onClearDimension,
  onOpenIssue,
}: {
  facts: DetailFacts;
  filter: IssueFilter;
  dimension: string | undefined;
  onFilter: (filter: IssueFilter) => void;
  onClearDimension: () => void;
  onOpenIssue: (issue: Issue, list: readonly Issue[]) => void;
}) {
  const [showAll, setShowAll] = useState(false);
  const shown = byDimension(filterIssues(visibleIssues(facts.issues, showAll), filter), dimension);
  return (
    <div className="issue-list">
      <div className="issues-h">
        <h3>问题清单 · {shown.length} 条</h3>
        <div className="seg" role="group" aria-label="问题筛选">
          {filterButtons(facts).map((b) => (
            <button
              key={b.filter}
              type="button"
              className={b.filter === filter ? 'on' : undefined}
              aria-pressed={b.filter === filter}
              onClick={() => onFilter(b.filter)}
            >
              {/* A real space, so the button reads "P0 4" and not "P04" to screen readers and in copied text. */}
              {b.label} <span className="n">{b.count}</span>
            </button>
          ))}
        </div>
      </div>
      {dimension !== undefined && (
        <div className="dim-filter">
          维度：{dimension}
          <button type="button" className="chip" aria-label="取消维度筛选" onClick={onClearDimension}>
            ✕
          </button>
        </div>
      )}
      <UnlistedFindings version={facts.current} showAll={showAll} onShowAll={setShowAll} />
      {shown.length === 0 ? (
        <div className="empty">
          <b>这一组没有条目</b>
          <p>换个筛选看看</p>
        </div>
      ) : (
        shown.map((issue, index) => {
          const sev = severityModifier(issue.sev);
          return (
            <div
              key={issue.id}
              role="button"
              tabIndex={0}
              className={`issue-row stagger s-${sev}${issue.status === 'fixed' ? ' done' : ''}`}
              style={stagger(index)}
              onClick={() => onOpenIssue(issue, shown)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' || event.key === ' ') {
                  event.preventDefault();
                  onOpenIssue(issue, shown);
                }
              }}
            >
              <span className={`sev-tag ${sev}`}>{issue.sev}</span>
              <span className="body">
                <span className="it">
                  {issue.carried === 'new' && <span className="new-tag">新增</span>}
                  {issue.reminder && <span className="reminder-tag">提醒 · 不扣分</span>}
                  {issue.title}
                </span>
                <span className="ic">{issueWhere(issue)}</span>
              </span>
              <span className={`status-pill ${issue.status}`}>{statusLabels[issue.status]}</span>
              <span className="go">看改法 →</span>
            </div>
          );
        })
      )}
    </div>
  );
}
