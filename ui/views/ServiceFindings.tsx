import type { PaperVersion } from '../records';
import { serviceNotices, unlistedFindings } from './serviceFindings';
import { unlistedCount } from './scoreScope';

/** The service's remarks about the review itself: editions, checks it did not run, an unknown discipline. */
export function ServiceNotices({ version }: { version: PaperVersion }) {
  const notices = serviceNotices(version);
  if (notices.length === 0) return null;
  return (
    <section className="svc-notes" aria-label="评审说明">
      <h4>评审说明</h4>
      <ul>
        {notices.map((notice, k) => (
          <li key={k}>{notice}</li>
        ))}
      </ul>
    </section>
  );
}

/**
 * Per rule, how many findings the result does not list; when the result carried them all, a
 * button shows every one after the listed ones (the cap only keeps one rule from ruling the score).
 */
export function UnlistedFindings({
  version,
  showAll,
  onShowAll,
}: {
  version: PaperVersion;
  showAll: boolean;
  onShowAll: (showAll: boolean) => void;
}) {
  const rules = unlistedFindings(version);
  const carried = unlistedCount(version.issues);
  if (rules.length === 0 && carried === 0) return null;
  return (
    <div className="svc-unlisted" aria-label="未列出的条目">
      {rules.map((r) => (
        <div key={r.rule}>
          {r.rule}：共 {r.found} 处，
          {showAll && carried > 0 ? `其中 ${r.unlisted} 处列在后面` : `另有 ${r.unlisted} 处未列出`}
        </div>
      ))}
      {carried > 0 && (
        <button type="button" className="chip" aria-pressed={showAll} onClick={() => onShowAll(!showAll)}>
          {showAll ? '只看列出的条目' : `显示全部（另 ${carried} 处）`}
        </button>
      )}
    </div>
  );
}
