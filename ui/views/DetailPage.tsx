import { useState, type CSSProperties } from 'react';
import {
  formatNumber,
  severityLegends,
  severityModifier,
  statusLabels,
  type Issue,
  type IssueStatus,
  type Paper,
} from '../records';
import { copyText } from './clipboard';
import { CommentedExport } from './CommentedExport';
import {
  detailFacts,
  detailMeta,
  dimensionLook,
  filterButtons,
  filterIssues,
  progressNote,
  verdictBadge,
  type DetailFacts,
  type DetailTab,
  type IssueFilter,
} from './detailModel';
import { DistributionRing } from './DistributionRing';
import { signed } from './paperModel';
import { RadarChart } from './RadarChart';
import { reviewSummary } from './reportModel';
import { drawShareCard } from './shareCard';
import { ProvenanceLine, SampleIssuesNotice, SampleMark } from './ProvenanceLine';
import { PaperManageActions } from './PaperManageActions';
import { IssueDrawer } from './IssueDrawer';
import { ServiceNotices, UnlistedFindings } from './ServiceFindings';
import { byDimension, hasDimensions, issueWhere, neighbourIssue, serviceBand } from './serviceFindings';
import { madeFacts, useDownloadShortcut, useReports, type Reports } from './useReports';
import { RevisionButton } from './RevisionDrop';
import { VersionsTab } from './VersionsTab';
import type { DocAnalysis } from '../records/docTypes';
import './detail.css';

export interface DetailPageProps {
  paper: Paper;
  onBack: () => void;
  onRecheck: () => void;
  /** Reviews the revised document of the paper; absent for papers that take no revision (the samples). */
  onRevise?: (doc: DocAnalysis) => void;
  onIssueStatus: (issueId: string, status: IssueStatus) => void;
  /** A toast, with an action such as "撤销" when the change can be taken back. */
  onToast: (text: string, action?: { label: string; run: () => void }) => void;
  onRename?: (title: string) => void;
  onDelete?: () => void;
}

const stagger = (index: number) => ({ '--i': index }) as CSSProperties;

export function DetailPage({
  paper,
  onBack,
  onRecheck,
  onRevise,
  onIssueStatus,
  onToast,
  onRename,
  onDelete,
}: DetailPageProps) {
  const [tab, setTab] = useState<DetailTab>('overview');
  const [filter, setFilter] = useState<IssueFilter>('all');
  const [drawerIssue, setDrawerIssue] = useState<Issue | undefined>(undefined);
  const [drawerOpen, setDrawerOpen] = useState(false);
  // The issues the drawer walks with its previous / next buttons: the list it was opened from.
  const [drawerList, setDrawerList] = useState<readonly string[]>([]);
  const [dimension, setDimension] = useState<string | undefined>(undefined);
  const facts = detailFacts(paper);
  const reports = useReports(paper, facts?.current, onToast);
  useDownloadShortcut(facts && !reports.busy ? () => reports.make('check') : undefined);

  if (!facts) {
    return (
      <div className="page">
        <div className="empty">
          <div className="e-ic">◔</div>
          <b>这篇论文还没有评审记录</b>
          <div className="empty-title">
            {paper.title} <SampleMark paper={paper} />
          </div>
          <p>上传后约 9 分钟出第一份报告。</p>
          <div className="manage-row">
            <button type="button" className="btn btn-primary btn-sm" onClick={onBack}>
              返回论文库
            </button>
            {onRename && onDelete && <PaperManageActions title={paper.title} onRename={onRename} onDelete={onDelete} />}
          </div>
        </div>
      </div>
    );
  }

  const openIssue = (issue: Issue, list: readonly Issue[]) => {
    setDrawerIssue({ ...issue });
    setDrawerList(list.map((i) => i.id));
    setDrawerOpen(true);
  };
  const stepIssue = (step: 1 | -1) => {
    const nextId = drawerIssue && neighbourIssue(drawerList, drawerIssue.id, step);
    const next = nextId === undefined ? undefined : facts.issues.find((i) => i.id === nextId);
    if (next) setDrawerIssue({ ...next });
  };

  const showDimension = (name: string, value: number) => {
    setTab('issues');
    // Issues that name their dimension are filtered by it; older versions fall back to the severity rule.
    if (hasDimensions(facts.current)) {
      setFilter('all');
      setDimension(name);
    } else {
      setFilter(dimensionLook(value).filter);
    }
    onToast(`已筛选：${name} 相关问题`);
  };

  const share = async () => {
    // There is no share service, so there is no link: the summary itself is what is shared.
    const outcome = await copyText(reviewSummary(paper, facts.current));
    if (outcome === 'copied') onToast('已复制评审摘要');
    else if (outcome === 'failed') onToast('复制失败，请手动选择');
  };

  const tabs: { id: DetailTab; label: string; count?: number }[] = [
    { id: 'overview', label: '概览' },
    { id: 'issues', label: '问题', count: facts.open.length },
    { id: 'reports', label: '报告' },
    { id: 'versions', label: '版本', count: paper.versions.length },
  ];

  return (
    <div className="page wide">
      <div className="detail-h">
        <div className="detail-main">
          <button type="button" className="back" onClick={onBack}>
            ← 论文库
          </button>
          <h2>
            {paper.title} <SampleMark paper={paper} />
          </h2>
          <div className="meta">{detailMeta(paper)}</div>
          <ProvenanceLine version={facts.current} />
        </div>
        <div className="acts">
          {onRename && onDelete && <PaperManageActions title={paper.title} onRename={onRename} onDelete={onDelete} />}
          <button type="button" className="btn btn-sm" onClick={() => void share()}>
            分享
          </button>
          <button type="button" className="btn btn-sm" disabled={reports.busy} onClick={() => reports.make('check')}>
            下载报告
          </button>
          {onRevise && <RevisionButton onRevise={onRevise} />}
          {facts.open.length > 0 && (
            <button type="button" className="btn btn-primary btn-sm" onClick={onRecheck}>
              复审（{facts.open.length} 条待验）
            </button>
          )}
        </div>
      </div>

      <div className="tabs" role="tablist">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={t.id === tab}
            className={t.id === tab ? 'tab on' : 'tab'}
            onClick={() => setTab(t.id)}
          >
            {t.label}
            {t.count !== undefined && <span className="n">{t.count}</span>}
          </button>
        ))}
      </div>

      <SampleIssuesNotice paper={paper} version={facts.current} />

      {tab === 'overview' && <OverviewTab facts={facts} onDimension={showDimension} />}
      {tab === 'issues' && (
        <IssuesTab
          facts={facts}
          filter={filter}
          dimension={dimension}
          onFilter={setFilter}
          onClearDimension={() => setDimension(undefined)}
          onOpenIssue={openIssue}
        />
      )}
      {tab === 'reports' && <ReportsTab paper={paper} facts={facts} reports={reports} onToast={onToast} />}
      {reports.element}
      {tab === 'versions' && (
        <VersionsTab paper={paper} openCount={facts.open.length} onRecheck={onRecheck} onRevise={onRevise} />
      )}

      <IssueDrawer
        issue={drawerIssue}
        open={drawerOpen}
        version={facts.current}
        position={{ index: drawerIssue ? drawerList.indexOf(drawerIssue.id) : -1, total: drawerList.length }}
        onPrevious={() => stepIssue(-1)}
        onNext={() => stepIssue(1)}
        onClose={() => setDrawerOpen(false)}
        onStatus={(issue, status, toast) => {
          const setStatus = (next: IssueStatus) => {
            onIssueStatus(issue.id, next);
            setDrawerIssue((shown) => (shown?.id === issue.id ? { ...shown, status: next } : shown));
          };
          setStatus(status);
          const before = issue.status;
          // Settling an issue is one click away from undoing; going back to open needs no undo of its own.
          if (status === 'open') onToast(toast);
          else {
            const undo = () => {
              setStatus(before);
              onToast('已撤销');
            };
            onToast(toast, { label: '撤销', run: undo });
          }
        }}
        onToast={onToast}
      />
    </div>
  );
}

function OverviewTab({
  facts,
  onDimension,
}: {
  facts: DetailFacts;
  onDimension: (name: string, value: number) => void;
}) {
  const { current, previous } = facts;
  const band = serviceBand(current);
  const base = verdictBadge(facts);
  const badge = band ? { ...base, text: band } : base;
  const openTotal = facts.open.length;
  return (
    <>
      <div className="score-card">
        <div className="score">
          <div className="big">{formatNumber(current.score)}</div>
          <div className="of">满分 100</div>
        </div>
        <div className="sep" />
        <div className="meta">
          <div>
            <span className={badge.className}>{badge.text}</span>
          </div>
          <div>
            P0 <b>{facts.openBySev.P0}</b> 条 · P1 <b>{facts.openBySev.P1}</b> 条 · P2 <b>{facts.openBySev.P2}</b> 条
          </div>
          <div>
            本版 <b>{facts.issues.length}</b> 条 · 已改 <b>{facts.fixedCount}</b> 条
            {facts.previousFixed > 0 && (
              <>
                {' '}
                · 上一版解决 <b>{facts.previousFixed}</b> 条
              </>
            )}
          </div>
        </div>
        <div className="delta">
          <div>较上一版</div>
          <div className="fig" style={{ color: facts.change >= 0 ? 'var(--up)' : 'var(--down)' }}>
            {signed(facts.change)}
          </div>
          <div className="prev">{previous ? `v${previous.v} · ${formatNumber(previous.score)} 分` : '首次评审'}</div>
        </div>
      </div>

      <div className="res-grid">
        <div className="res-card">
          <h4>七维评分</h4>
          <RadarChart dims={current.dims} />
        </div>
        <div className="res-card">
          <h4>问题分布</h4>
          <DistributionRing
            total={Math.max(1, openTotal)}
            centerLabel={openTotal}
            items={[
              { label: severityLegends.P0, value: facts.openBySev.P0, color: '#D92D20' },
              { label: severityLegends.P1, value: facts.openBySev.P1, color: '#F79009' },
              { label: severityLegends.P2, value: facts.openBySev.P2, color: '#98A2B3' },
            ]}
          />
          <div className="progress">
            <div className="progress-h">
              <span>修改进度</span>
              <span>
                {facts.fixedCount} / {facts.issues.length}
              </span>
            </div>
            <div
              className="progress-bar"
              role="progressbar"
              aria-label="修改进度"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={facts.progressPct}
            >
              <i style={{ width: `${facts.progressPct}%` }} />
            </div>
            <div className="progress-note">{progressNote(facts)}</div>
          </div>
        </div>
      </div>

      <ServiceNotices version={current} />

      <div className="dims">
        {current.dims.map((dim, index) => {
          const look = dimensionLook(dim.value);
          return (
            <button
              key={`${dim.name}-${index}`}
              type="button"
              className={look.low ? 'dim stagger low' : 'dim stagger'}
              style={stagger(index)}
              onClick={() => onDimension(dim.name, dim.value)}
            >
              <span className="dn">{dim.name}</span>
              <span className="dv" style={{ color: look.color }}>
                {formatNumber(dim.value)}
              </span>
              <span className="dm">/ 20</span>
            </button>
          );
        })}
      </div>
    </>
  );
}

function IssuesTab({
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
  const shown = byDimension(filterIssues(facts.issues, filter), dimension);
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
      <UnlistedFindings version={facts.current} />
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

const reportCards = [
  {
    bars: 6,
    label: '检测报告',
    heading: '论文检测报告',
    desc: '总分与判定 · 七维评分 · 问题清单 · 文献核验结论',
    kind: 'check',
  },
  {
    bars: 8,
    label: '润色报告',
    heading: '结构及润色报告',
    desc: '逐段诊断 · 修改建议与示例 · 论证链与理论缺口 · 长句清单',
    kind: 'polish',
  },
] as const;

function ReportsTab({
  paper,
  facts,
  reports,
  onToast,
}: {
  paper: Paper;
  facts: DetailFacts;
  reports: Reports;
  onToast: (text: string) => void;
}) {
  const { current } = facts;
  const generateCard = () => {
    const result = drawShareCard(paper, current);
    onToast(result.ok ? '结论卡片已生成，正在下载' : result.message);
  };
  return (
    <>
      <div className="rp-stage">
        <div className="rp-sheet">
          <div className="rp-brand">inkwren · 论文检测报告</div>
          <div className="rp-title">{paper.title}</div>
          <div className="rp-score">
            {formatNumber(current.score)}
            <small> / 100</small>
          </div>
          <div className="rp-tags">
            <span className="t0">P0 {facts.openBySev.P0}</span>
            <span className="t1">P1 {facts.openBySev.P1}</span>
            <span className="t2">P2 {facts.openBySev.P2}</span>
          </div>
          <div className="rp-line" />
          <div className="rp-list">
            {facts.open.slice(0, 3).map((issue) => (
              <div key={issue.id}>
                <i className={severityModifier(issue.sev)} />
                {issue.title}
              </div>
            ))}
          </div>
          <div className="rp-foot">
            {paper.disc} × {paper.target} · {current.date}
          </div>
        </div>
        <div className="rp-side">
          <h4>报告预览</h4>
          <p>深色底让纸张成为唯一亮色。导出 PDF 时是标准白底 A4，版式与此一致。</p>
          <button type="button" className="btn btn-sm" onClick={() => reports.showPreview('check')}>
            打开完整预览
          </button>
        </div>
      </div>

      <div className="rep-grid">
        {reportCards.map((card) => (
          <div key={card.heading} className="rep">
            <div className="rep-cover" aria-hidden="true">
              {Array.from({ length: card.bars }, (_, k) => (
                <i key={k} />
              ))}
              <span>{card.label}</span>
            </div>
            <div className="rep-body">
              <h4>{card.heading}</h4>
              <p>{card.desc}</p>
              <div className="rep-meta">
                {madeFacts(reports.made[card.kind])} · {current.date}
              </div>
              <div className="rep-acts">
                <button
                  type="button"
                  className="btn btn-primary btn-sm"
                  disabled={reports.busy}
                  onClick={() => reports.make(card.kind)}
                >
                  ⤓ 下载 PDF
                </button>
                <button type="button" className="btn btn-sm" onClick={() => reports.preview(card.kind)}>
                  预览
                </button>
              </div>
            </div>
          </div>
        ))}
      </div>

      <CommentedExport paper={paper} version={current} onToast={onToast} />

      <div className="share-card">
        <div className="sc-text">
          <div className="sc-h">结论卡片</div>
          <div className="sc-m">竖版 1080×1440，含题目、总分和三条硬伤，可直接发朋友圈 / 小红书。</div>
        </div>
        <button type="button" className="btn btn-sm" onClick={generateCard}>
          ⤓ 生成并下载
        </button>
      </div>
    </>
  );
}
