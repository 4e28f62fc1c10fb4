import { Fragment, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { Paper, PaperVersion } from '../records';
import { RadarChart } from './RadarChart';
import { checksLine, dimensionFigure, isAssessed, scoredDims } from './scoreScope';
import {
  checkReport,
  polishReport,
  type CheckReport,
  type PolishReport,
  type ReportHead,
  type ReportIssue,
  type ReportKind,
} from './reportModel';
import { paginate } from './reportPages';
import './report.css';

interface Block {
  key: string;
  node: ReactNode;
  /** A heading: kept on the page of the block after it. */
  keep?: boolean;
}

function Head({ head }: { head: ReportHead }) {
  return (
    <div className="rpt-head">
      <div className="rpt-brand">{head.brand}</div>
      <h1 className="rpt-title">{head.title}</h1>
      <div className="rpt-meta">
        <span>生成于 {head.madeOn}</span>
        <span>{head.versionLine}</span>
        <span>{head.foot}</span>
      </div>
      <div className={`rpt-prov ${head.provenance.label === '评审服务结果' ? '' : 'warn'}`}>
        <b>{head.provenance.label}</b>
        {head.provenance.lines.map((line) => (
          <span key={line}>{line}</span>
        ))}
      </div>
    </div>
  );
}

function IssueCard({ issue, brief }: { issue: ReportIssue; brief?: boolean }) {
  return (
    <div className={`rpt-issue s-${issue.sev.toLowerCase()}`}>
      <div className="rpt-ih">
        <span className={`rpt-sev ${issue.sev.toLowerCase()}`}>{issue.sev}</span>
        <b>{issue.title}</b>
      </div>
      <div className="rpt-where">
        {issue.where} · {issue.source}
        {issue.dimension ? ` · ${issue.dimension}` : ''}
      </div>
      <div className="rpt-sec">
        <span className="rpt-lb">原文</span>
        <q className="rpt-quote">{issue.quote}</q>
      </div>
      {!brief && (
        <>
          <div className="rpt-sec">
            <span className="rpt-lb">违反了哪条</span>
            <span>{issue.clause}</span>
          </div>
          <div className="rpt-sec">
            <span className="rpt-lb">怎么改</span>
            <span>{issue.advice}</span>
          </div>
          {issue.rewrite && (
            <div className="rpt-sec">
              <span className="rpt-lb">改后</span>
              <span className="rpt-rewrite">{issue.rewrite}</span>
            </div>
          )}
        </>
      )}
    </div>
  );
}

const heading = (key: string, text: string, level: 'h2' | 'h3' = 'h2'): Block => ({
  key,
  keep: true,
  node: level === 'h2' ? <h2 className="rpt-h2">{text}</h2> : <h3 className="rpt-h3">{text}</h3>,
});

const none = (key: string, text = '本节没有待改条目。'): Block => ({ key, node: <p className="rpt-none">{text}</p> });

function checkBlocks(r: CheckReport): Block[] {
  const blocks: Block[] = [
    { key: 'head', node: <Head head={r.head} /> },
    {
      key: 'score',
      node: (
        <div className="rpt-score">
          <div className="rpt-big">
            {r.scoreText}
            <small> / 100</small>
          </div>
          <div>
            <div className="rpt-verdict">{r.verdict}</div>
            <div className="rpt-scope">{r.scope}</div>
            <div>
              待改 P0 {r.openBySev.P0} 条 · P1 {r.openBySev.P1} 条 · P2 {r.openBySev.P2} 条
            </div>
          </div>
        </div>
      ),
    },
    heading('dims-h', '七维规范性评分'),
    {
      key: 'dims',
      node: (
        <div className="rpt-dims">
          <div className="rpt-radar">
            <RadarChart dims={scoredDims(r.dims)} />
          </div>
          <table>
            <tbody>
              {r.dims.map((d, k) => (
                <tr key={`${d.name}-${k}`}>
                  <td>{d.name}</td>
                  <td>{isAssessed(d) ? `${dimensionFigure(d)} / 20` : dimensionFigure(d)}</td>
                  <td className="rpt-checks">{checksLine(d)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ),
    },
  ];
  for (const group of r.groups) {
    blocks.push(heading(`g-${group.sev}`, `${group.legend} · ${group.issues.length} 条`));
    if (group.issues.length === 0) blocks.push(none(`g-${group.sev}-none`));
    for (const issue of group.issues) blocks.push({ key: `i-${issue.id}`, node: <IssueCard issue={issue} /> });
  }
  blocks.push(heading('refs-h', '文献核验结论'));
  blocks.push({
    key: 'refs',
    node: (
      <ul className="rpt-list">
        {r.references.map((line) => (
          <li key={line}>{line}</li>
        ))}
        {r.referenceIssues.map((issue) => (
          <li key={issue.id}>
            [{issue.sev}] {issue.title}（{issue.where}）
          </li>
        ))}
      </ul>
    ),
  });
  blocks.push(heading('app-h', `附录 · 已改 ${r.fixed.length} 条 · 已忽略 ${r.ignored.length} 条`));
  if (r.fixed.length + r.ignored.length === 0) blocks.push(none('app-none', '没有已改或已忽略的条目。'));
  for (const [label, list] of [
    ['已改', r.fixed],
    ['已忽略', r.ignored],
  ] as const) {
    for (const issue of list)
      blocks.push({
        key: `a-${issue.id}`,
        node: (
          <div className="rpt-app">
            <span className="rpt-pill">{label}</span> [{issue.sev}] {issue.title}（{issue.where}）
          </div>
        ),
      });
  }
  return blocks;
}

function polishBlocks(r: PolishReport): Block[] {
  const blocks: Block[] = [{ key: 'head', node: <Head head={r.head} /> }, heading('para-h', '逐段诊断')];
  if (r.chapters.length === 0) blocks.push(none('para-none'));
  for (const group of r.chapters) {
    blocks.push(heading(`c-${group.chapter}`, group.chapter, 'h3'));
    for (const issue of group.issues) blocks.push({ key: `c-${issue.id}`, node: <IssueCard issue={issue} brief /> });
  }
  blocks.push(heading('long-h', `长句清单 · ${r.longSentences.length} 句`));
  if (r.longSentences.length === 0) blocks.push(none('long-none', '没有超长的句子。'));
  for (const issue of r.longSentences)
    blocks.push({
      key: `l-${issue.id}`,
      node: (
        <div className="rpt-app">
          <b>{issue.where}</b> <q className="rpt-quote">{issue.quote}</q>
        </div>
      ),
    });
  blocks.push(heading('ex-h', '修改建议与示例'));
  if (r.examples.length === 0) blocks.push(none('ex-none'));
  for (const issue of r.examples) blocks.push({ key: `e-${issue.id}`, node: <IssueCard issue={issue} /> });
  blocks.push(heading('st-h', '结构问题'));
  if (r.structure.length === 0) blocks.push(none('st-none', '没有结构问题。'));
  for (const issue of r.structure) blocks.push({ key: `s-${issue.id}`, node: <IssueCard issue={issue} /> });
  return blocks;
}

export function reportBlocks(kind: ReportKind, paper: Paper, version: PaperVersion, now: Date): Block[] {
  return kind === 'check'
    ? checkBlocks(checkReport(paper, version, now))
    : polishBlocks(polishReport(paper, version, now));
}

export interface ReportDocumentProps {
  kind: ReportKind;
  paper: Paper;
  version: PaperVersion;
  now: Date;
  /** Called once the blocks sit on their pages, with the page count. */
  onPaged?: (pages: number) => void;
}

/**
 * The report as A4 pages: the blocks are first laid out in one column of the page's
 * width and measured, then packed onto pages that each carry the brand and "第 n / N 页".
 */
export function ReportDocument({ kind, paper, version, now, onPaged }: ReportDocumentProps) {
  const blocks = reportBlocks(kind, paper, version, now);
  const [pages, setPages] = useState<number[][] | undefined>(undefined);
  const measure = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLDivElement>(null);
  const reported = useRef(false);

  useLayoutEffect(() => {
    if (pages || !measure.current || !probe.current) return;
    const heights = Array.from(measure.current.children, (child) => {
      const style = getComputedStyle(child);
      return (child as HTMLElement).offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    });
    setPages(
      paginate(
        heights,
        probe.current.clientHeight,
        blocks.map((b) => Boolean(b.keep)),
      ),
    );
  }, [pages, blocks]);

  useLayoutEffect(() => {
    if (pages && !reported.current) {
      reported.current = true;
      onPaged?.(pages.length);
    }
  }, [pages, onPaged]);

  if (!pages) {
    return (
      <div className="rpt">
        <div className="rpt-page rpt-measuring">
          <div className="rpt-body" ref={probe}>
            <div ref={measure}>
              {blocks.map((b) => (
                <Fragment key={b.key}>{b.node}</Fragment>
              ))}
            </div>
          </div>
        </div>
      </div>
    );
  }
  return (
    <div className="rpt">
      {pages.map((indices, n) => (
        <section key={n} className="rpt-page" aria-label={`第 ${n + 1} 页`}>
          <div className="rpt-body">
            {indices.map((i) => (
              <Fragment key={blocks[i].key}>{blocks[i].node}</Fragment>
            ))}
          </div>
          <div className="rpt-foot">
            <span>{blocks.length > 0 && n > 0 ? `${paper.title}` : 'inkwren'}</span>
            <span>
              第 {n + 1} / {pages.length} 页
            </span>
          </div>
        </section>
      ))}
    </div>
  );
}
