import type { ThesisProposal } from './thesisProposal';

/** The one offer to review the document as a degree thesis; nothing changes until the user takes it. */
export function ThesisProposalNotice(props: {
  proposal: ThesisProposal;
  current: string;
  onAccept: () => void;
  onDecline: () => void;
}) {
  return (
    <div className="card card-pad thesis-offer" role="region" aria-label="模板建议">
      <p>
        <b>这篇像学位论文</b>（{props.proposal.seen}），现在按期刊「{props.current}」评审。
      </p>
      <div className="thesis-offer-acts">
        <button type="button" className="btn btn-primary btn-sm" onClick={props.onAccept}>
          改用学位论文模板（{props.proposal.target}）
        </button>
        <button type="button" className="btn btn-sm" onClick={props.onDecline}>
          仍按期刊
        </button>
      </div>
    </div>
  );
}
