import { severityModifier, type Paper } from '../records';
import { CommentedExport } from './CommentedExport';
import { ActionCard } from './ActionCard';
import { SubmissionCheckCard } from './SubmissionCheckCard';
import type { DetailFacts } from './detailModel';
import { scoreFigure } from './scoreScope';
import { drawShareCard } from './shareCard';
import { madeFacts, type Reports } from './useReports';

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
    desc: '逐段诊断 · 修改建议与示例 · 长句清单',
    kind: 'polish',
  },
] as const;

/** A preview of the check report, the two reports to download, the commented .docx and the share card. */
export function ReportsTab({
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
            {scoreFigure(current)}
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
      <SubmissionCheckCard paper={paper} version={current} onToast={onToast} />

      <ActionCard title="结论卡片" text="竖版 1080×1440，含题目、总分和三条硬伤，可直接发朋友圈 / 小红书。">
        <button type="button" className="btn btn-sm" onClick={generateCard}>
          ⤓ 生成并下载
        </button>
      </ActionCard>
    </>
  );
}
