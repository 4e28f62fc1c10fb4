import type { Paper, PaperVersion } from '../records';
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

/** The plain warning on a version whose issues are sample issues, shown above them. */
export function SampleIssuesNotice({ paper, version }: { paper: Paper; version: PaperVersion }) {
  if (!showsSampleIssues(paper, version)) return null;
  return (
    <div className="sim-notice" role="note">
      {sampleIssuesNotice}
    </div>
  );
}

/** The "示例" mark on anything that shows a sample paper. */
export function SampleMark({ paper }: { paper: Paper }) {
  return paper.sample ? <span className="badge sample-mark">示例</span> : null;
}
