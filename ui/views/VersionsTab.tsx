import { useState } from 'react';
import { changeCounts, changeFromPrevious, formatNumber, type Paper } from '../records';
import { marksEstimate } from './detailModel';
import type { DocAnalysis } from '../records/docTypes';
import { signed, versionDelta } from './paperModel';
import { ProvenanceLine } from './ProvenanceLine';
import { RevisionZone } from './RevisionDrop';
import { isUnscored, scoreFigure } from './scoreScope';
import { VersionCompare } from './VersionCompare';

export interface VersionsTabProps {
  paper: Paper;
  /** Absent where the paper cannot be re-reviewed from a document (the sample papers). */
  onRevise?: (doc: DocAnalysis) => void;
}

export function VersionsTab({ paper, onRevise }: VersionsTabProps) {
  const [comparing, setComparing] = useState(false);
  const newestFirst = paper.versions.map((version, index) => ({ version, index })).reverse();
  return (
    <>
      {onRevise && <RevisionZone onRevise={onRevise} />}
      <div className="card card-pad">
        <div className="timeline">
          {newestFirst.map(({ version, index }, k) => {
            const diff = versionDelta(version, paper.versions[index - 1]);
            const change = changeFromPrevious(paper, index);
            return (
              <div key={version.id} className={k === 0 ? 'tl-item on' : 'tl-item'}>
                <div className="tl-h">
                  <b>v{version.v}</b>
                  <span className="s">{scoreFigure(version)}</span>
                  <span className="unit">{isUnscored(version) ? '未评分' : '分'}</span>
                  {diff !== undefined && diff !== 0 && (
                    <span className="diff" style={{ color: diff > 0 ? 'var(--up)' : 'var(--down)' }}>
                      {signed(diff)}
                    </span>
                  )}
                  <span className="badge idle">{version.mode}</span>
                </div>
                <div className="tl-m">
                  {version.date} · {version.issues.length} 条问题 · 已改{' '}
                  {version.issues.filter((issue) => issue.status === 'fixed').length} 条
                  {change && <span className="tl-change"> · {changeCounts(change)}</span>}
                </div>
                {version.note && <div className="tl-note">{version.note}</div>}
                <ProvenanceLine version={version} />
              </div>
            );
          })}
        </div>
        <div className="tl-acts">
          <MarksEstimate paper={paper} />
          <button
            type="button"
            className="btn btn-sm"
            disabled={paper.versions.length < 2}
            aria-expanded={comparing}
            onClick={() => setComparing((open) => !open)}
          >
            对比两版
          </button>
        </div>
      </div>
      {comparing && paper.versions.length >= 2 && <VersionCompare paper={paper} />}
    </>
  );
}

/** The score the user's own marks suggest: a figure only, labelled as such, never a version. */
function MarksEstimate({ paper }: { paper: Paper }) {
  const estimate = marksEstimate(paper);
  if (!estimate) return null;
  return (
    <span className="tl-estimate" data-testid="marks-estimate">
      按标记估算：约 {formatNumber(estimate.score)} 分（已标记改好 {estimate.fixed} 条；仅为估算，不是评审结果）
    </span>
  );
}
