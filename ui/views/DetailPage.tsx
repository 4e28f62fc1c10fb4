import { useEffect, useState } from 'react';
import { TabList, type TabItem } from '../prefs/TabList';
import type { IssueStatus, Paper } from '../records';
import { dimensionLook, detailFacts, type DetailTab, type IssueFilter } from './detailModel';
import { DetailHead, NoReviewYet } from './DetailHead';
import { IssueDrawer } from './IssueDrawer';
import { IssuesTab } from './IssuesTab';
import { OverviewTab } from './OverviewTab';
import { SampleIssuesNotice } from './ProvenanceLine';
import { ReportsTab } from './ReportsTab';
import { hasDimensions } from './serviceFindings';
import { useIssueDrawer } from './useIssueDrawer';
import { useDownloadShortcut, useReports } from './useReports';
import { VersionsTab } from './VersionsTab';
import type { DocAnalysis } from '../records/docTypes';
import './detail.css';

export interface DetailPageProps {
  paper: Paper;
  onBack: () => void;
  /** Has the review service review a paper that holds only a simulated result; absent while it cannot. */
  onServiceReview?: () => void;
  /** Reviews the revised document of the paper; absent for papers that take no revision (the samples). */
  onRevise?: (doc: DocAnalysis) => void;
  onIssueStatus: (issueId: string, status: IssueStatus) => void;
  /** A toast, with an action such as "撤销" when the change can be taken back. */
  onToast: (text: string, action?: { label: string; run: () => void }) => void;
  onRename?: (title: string) => void;
  onDelete?: () => void;
  /**
   * The review service has just reviewed this paper and the user asked for its detection report after every
   * such review: the page saves it once and says so through `onAutoReportTaken`.
   */
  autoReport?: boolean;
  onAutoReportTaken?: () => void;
}

export function DetailPage(props: DetailPageProps) {
  const { paper, onRevise, onToast } = props;
  const [tab, setTab] = useState<DetailTab>('overview');
  const [filter, setFilter] = useState<IssueFilter>('all');
  const [dimension, setDimension] = useState<string | undefined>(undefined);
  const facts = detailFacts(paper);
  const drawer = useIssueDrawer(facts?.issues ?? [], props.onIssueStatus, onToast);
  const reports = useReports(paper, facts?.current, onToast);
  useDownloadShortcut(facts && !reports.busy ? () => reports.make('check') : undefined);
  const { autoReport, onAutoReportTaken } = props;
  const canReport = facts !== undefined && !reports.busy;
  const makeReport = reports.make;
  useEffect(() => {
    if (!autoReport || !canReport) return;
    // Printing the report holds the page for a while: it starts once the findings have been painted (the
    // second frame from now comes after the first one's paint), not before them.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        onAutoReportTaken?.();
        makeReport('check', true);
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [autoReport, canReport, onAutoReportTaken, makeReport]);

  if (!facts) return <NoReviewYet {...props} />;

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

  const tabs: TabItem<DetailTab>[] = [
    { key: 'overview', label: '概览' },
    { key: 'issues', label: '问题', count: facts.open.length },
    { key: 'reports', label: '报告' },
    { key: 'versions', label: '版本', count: paper.versions.length },
  ];

  return (
    <div className="page wide">
      <DetailHead
        {...props}
        current={facts.current}
        openCount={facts.open.length}
        reportBusy={reports.busy}
        onDownload={() => reports.make('check')}
      />

      <TabList items={tabs} selected={tab} onSelect={setTab} listClass="tabs" tabClass="tab" />

      <SampleIssuesNotice paper={paper} version={facts.current} onServiceReview={props.onServiceReview} />

      {tab === 'overview' && <OverviewTab facts={facts} onDimension={showDimension} />}
      {tab === 'issues' && (
        <IssuesTab
          facts={facts}
          filter={filter}
          dimension={dimension}
          onFilter={setFilter}
          onClearDimension={() => setDimension(undefined)}
          onOpenIssue={drawer.show}
        />
      )}
      {tab === 'reports' && <ReportsTab paper={paper} facts={facts} reports={reports} onToast={onToast} />}
      {reports.element}
      {tab === 'versions' && <VersionsTab paper={paper} onRevise={onRevise} />}

      <IssueDrawer {...drawer.props} version={facts.current} onToast={onToast} />
    </div>
  );
}
