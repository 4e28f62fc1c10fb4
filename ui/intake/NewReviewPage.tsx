import type { ReviewConfig } from './docTypes';

// Stand-in until the new-review page lands; the frame compiles against these props.
export interface NewReviewPageProps {
  onStart: (cfg: ReviewConfig) => void;
  onToast: (text: string) => void;
}

export function NewReviewPage(_props: NewReviewPageProps) {
  return (
    <div className="page">
      <div className="page-h">
        <h2>新建评审</h2>
      </div>
    </div>
  );
}
