import type { PaperVersion } from '../records';
import { serviceNotices, unlistedFindings } from './serviceFindings';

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

/** Per rule, how many findings the result does not list. */
export function UnlistedFindings({ version }: { version: PaperVersion }) {
  const rules = unlistedFindings(version);
  if (rules.length === 0) return null;
  return (
    <div className="svc-unlisted" aria-label="未列出的条目">
      {rules.map((r) => (
        <div key={r.rule}>
          {r.rule}：共 {r.found} 处，另有 {r.unlisted} 处未列出
        </div>
      ))}
    </div>
  );
}
