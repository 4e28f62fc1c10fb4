import { isSimulated, type Paper, type PaperVersion } from '../records';
import { provenanceText, sampleIssuesNotice, showsSampleIssues } from './provenanceModel';

/** Where a version's result came from: a badge and one line, plus any notices the service gave. */
export function ProvenanceLine({ version }: { version: PaperVersion }) {
  const text = provenanceText(version);
  if (!text) return null;
  return (
    <div className={`prov prov-${version.provenance?.kind}`}>
      <span className="badge idle">{text.label}</span>
      <span className="prov-d">{text.detail}</span>
      {text.notices.map((notice) => (
        <span key={notice} className="prov-n">
          {notice}
        </span>
      ))}
    </div>
  );
}

/**
 * The plain warning on a version whose issues are sample issues, shown above them, with the way to
 * have the review service review the paper once it answers.
 */
export function SampleIssuesNotice({
  paper,
  version,
  onServiceReview,
}: {
  paper: Paper;
  version: PaperVersion;
  onServiceReview?: () => void;
}) {
  if (!showsSampleIssues(paper, version)) return null;
  return (
    <div className="sim-notice" role="note">
      {sampleIssuesNotice}
      {onServiceReview && (
        <button type="button" className="btn btn-sm btn-primary sim-act" onClick={onServiceReview}>
          用评审服务重新评审
        </button>
      )}
    </div>
  );
}

/** The "示例" mark on anything that shows a sample paper, "模拟结果" on a paper only the simulation reviewed. */
export function SampleMark({ paper }: { paper: Paper }) {
  if (paper.sample) return <span className="badge sample-mark">示例</span>;
  return isSimulated(paper) ? <span className="badge sample-mark sim-mark">模拟结果</span> : null;
}
