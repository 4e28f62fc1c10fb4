// Stand-in until the paper detail page lands; the frame compiles against these props.
export interface DetailPageProps {
  paper: unknown;
  onBack: () => void;
  onRecheck: () => void;
  onIssueStatus: (issueId: string, status: 'open' | 'fixed' | 'ignored') => void;
  onToast: (text: string) => void;
}

export function DetailPage({ onBack }: DetailPageProps) {
  return (
    <div className="page">
      <div className="page-h">
        <h2>论文详情</h2>
      </div>
      <button className="btn btn-sm" onClick={onBack}>
        返回论文库
      </button>
    </div>
  );
}
