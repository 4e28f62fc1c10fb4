import { useState } from 'react';
import { bySeverity, compareVersions, severityModifier, type Issue, type Paper } from '../records';
import { signed } from './paperModel';
import { dimensionCell, scoreFigure, scoreLabel } from './scoreScope';

/** Two versions of a paper side by side, the last two unless the user picks others. */
export function VersionCompare({ paper }: { paper: Paper }) {
  const count = paper.versions.length;
  const [beforeIndex, setBeforeIndex] = useState(count - 2);
  const [afterIndex, setAfterIndex] = useState(count - 1);
  const before = paper.versions[Math.min(beforeIndex, count - 1)];
  const after = paper.versions[Math.min(afterIndex, count - 1)];
  const change = compareVersions(before, after);
  const picker = (label: string, value: number, onPick: (index: number) => void) => (
    <select className="sel" aria-label={label} value={value} onChange={(e) => onPick(Number(e.target.value))}>
      {paper.versions.map((version, index) => (
        <option key={version.id} value={index}>
          v{version.v} · {version.mode} · {scoreLabel(version)}
        </option>
      ))}
    </select>
  );
  return (
    <section className="card card-pad cmp" aria-label="版本对比">
      <div className="cmp-h">
        <h3>版本对比</h3>
        {picker('较早版本', beforeIndex, setBeforeIndex)}
        <span aria-hidden="true">→</span>
        {picker('较新版本', afterIndex, setAfterIndex)}
      </div>
      <table className="cmp-table">
        <thead>
          <tr>
            <th scope="col" />
            <th scope="col">v{before.v}</th>
            <th scope="col">v{after.v}</th>
            <th scope="col">变化</th>
          </tr>
        </thead>
        <tbody>
          <tr className="cmp-score">
            <th scope="row">总分</th>
            <td>{scoreFigure(before)}</td>
            <td>{scoreFigure(after)}</td>
            <Diff value={change.scoreDiff} />
          </tr>
          {change.dims.map((dim) => (
            <tr key={dim.name}>
              <th scope="row">{dim.name}</th>
              <td>{dimensionCell(before, dim.name)}</td>
              <td>{dimensionCell(after, dim.name)}</td>
              <Diff value={dim.diff} />
            </tr>
          ))}
        </tbody>
      </table>
      <div className="cmp-counts">
        已解决 <b>{change.resolved.length}</b> 条 · 仍存在 <b>{change.remaining.length}</b> 条 · 新增{' '}
        <b>{change.added.length}</b> 条
      </div>
      <div className="cmp-groups">
        <IssueGroup name="已解决" kind="resolved" issues={change.resolved} />
        <IssueGroup name="仍存在" kind="remaining" issues={change.remaining} />
        <IssueGroup name="新增" kind="added" issues={change.added} />
      </div>
    </section>
  );
}

/** No change and no comparable pair (a side without a score) both read "—". */
function Diff({ value }: { value: number | undefined }) {
  const look = value === undefined || value === 0 ? 'same' : value > 0 ? 'up' : 'down';
  return <td className={`cmp-diff ${look}`}>{value === undefined || value === 0 ? '—' : signed(value)}</td>;
}

function IssueGroup({ name, kind, issues }: { name: string; kind: string; issues: readonly Issue[] }) {
  return (
    <div className={`cmp-group ${kind}`} data-group={kind}>
      <h4>
        {name} <span className="n">{issues.length}</span>
      </h4>
      {issues.length === 0 && <p className="cmp-none">无</p>}
      {bySeverity(issues).map((group) => (
        <div key={group.sev} className="cmp-sev">
          {group.issues.map((issue) => (
            <div key={issue.id} className="cmp-issue">
              <span className={`sev-tag ${severityModifier(group.sev)}`}>{group.sev}</span>
              <span className="cmp-body">
                <span className="it">{issue.title}</span>
                {issue.quote && <q className="cmp-quote">{issue.quote}</q>}
                <span className="ic">{issue.chapter}</span>
              </span>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
