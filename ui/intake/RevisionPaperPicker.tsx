import type { Paper } from '../records';

export interface RevisionPaperPickerProps {
  papers: readonly Paper[];
  /** The chosen paper's id; '' when there is none to choose. */
  value: string;
  onChoose: (paperId: string) => void;
}

/** Which paper the uploaded document revises, on the revision template of the new-review page. */
export function RevisionPaperPicker({ papers, value, onChoose }: RevisionPaperPickerProps) {
  if (papers.length === 0) {
    return (
      <div className="card card-pad nr-revises" role="note">
        论文库里还没有评审过的论文：这次按首次评审进行，之后可在论文详情页上传修改稿复审。
      </div>
    );
  }
  return (
    <div className="card card-pad nr-revises">
      <div className="cfg-lb">
        修改的是哪篇论文<span className="tag">必填</span>
      </div>
      <select className="sel" aria-label="修改的是哪篇论文" value={value} onChange={(e) => onChoose(e.target.value)}>
        {papers.map((paper) => (
          <option key={paper.id} value={paper.id}>
            {paper.title} · v{paper.versions.length}
          </option>
        ))}
      </select>
      <p className="nr-revises-note">
        修改稿由评审服务按这篇论文的配置重新评审，作为新版本加入，并标出已解决、仍存在和新增的问题。
      </p>
    </div>
  );
}
