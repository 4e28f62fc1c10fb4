import type { Paper, PaperVersion } from '../records';
import type { DocAnalysis } from '../records/docTypes';
import { copyText } from './clipboard';
import { detailMeta } from './detailModel';
import { PaperManageActions } from './PaperManageActions';
import { ProvenanceLine, SampleMark } from './ProvenanceLine';
import { reviewSummary } from './reportModel';
import { RevisionButton } from './RevisionDrop';

export interface DetailHeadProps {
  paper: Paper;
  current: PaperVersion;
  openCount: number;
  reportBusy: boolean;
  onBack: () => void;
  onDownload: () => void;
  onRevise?: (doc: DocAnalysis) => void;
  onToast: (text: string) => void;
  onRename?: (title: string) => void;
  onDelete?: () => void;
}

/** The paper's title and facts, and what can be done with it: manage, share, download, revise, re-review. */
export function DetailHead(props: DetailHeadProps) {
  const { paper, current, openCount, onRename, onDelete } = props;
  const share = async () => {
    // There is no share service, so there is no link: the summary itself is what is shared.
    const outcome = await copyText(reviewSummary(paper, current));
    if (outcome === 'copied') props.onToast('已复制评审摘要');
    else if (outcome === 'failed') props.onToast('复制失败，请手动选择');
  };
  return (
    <div className="detail-h">
      <div className="detail-main">
        <button type="button" className="back" onClick={props.onBack}>
          ← 论文库
        </button>
        <h2>
          {paper.title} <SampleMark paper={paper} />
        </h2>
        <div className="meta">{detailMeta(paper)}</div>
        <ProvenanceLine version={current} />
      </div>
      <div className="acts">
        {onRename && onDelete && <PaperManageActions title={paper.title} onRename={onRename} onDelete={onDelete} />}
        <button type="button" className="btn btn-sm" onClick={() => void share()}>
          分享
        </button>
        <button type="button" className="btn btn-sm" disabled={props.reportBusy} onClick={props.onDownload}>
          下载报告
        </button>
        {/* A re-review is the review of the revised document: the button asks for it. */}
        {props.onRevise && (
          <RevisionButton
            onRevise={props.onRevise}
            label={openCount > 0 ? `复审（${openCount} 条待验）` : '上传修改稿'}
            primary={openCount > 0}
          />
        )}
      </div>
    </div>
  );
}

/** A paper without a review yet: its title, the way back, and managing it. */
export function NoReviewYet({
  paper,
  onBack,
  onRename,
  onDelete,
}: {
  paper: Paper;
  onBack: () => void;
  onRename?: (title: string) => void;
  onDelete?: () => void;
}) {
  return (
    <div className="page">
      <div className="empty">
        <div className="e-ic">◔</div>
        <b>这篇论文还没有评审记录</b>
        <div className="empty-title">
          {paper.title} <SampleMark paper={paper} />
        </div>
        <p>上传论文后即可生成第一份报告。</p>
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
