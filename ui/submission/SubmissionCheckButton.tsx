import { useState, type MouseEvent } from 'react';
import type { Paper, PaperVersion } from '../records';
import { sampleLibrary } from '../records';
import { SubmissionCheckDrawer } from './SubmissionCheckDrawer';

/** "提交前检查" for a file at hand: a small button that opens the check beside the page. */
export function SubmissionCheckButton({
  docx,
  fileName,
  onToast,
  className = 'btn btn-sm',
}: {
  docx: Uint8Array | undefined;
  fileName: string;
  onToast?: (text: string) => void;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const show = (e: MouseEvent) => {
    e.stopPropagation();
    setOpen(true);
  };
  return (
    <>
      <button type="button" className={className} disabled={!docx} onClick={show} data-testid="submission-check">
        提交前检查
      </button>
      {open && docx && (
        <SubmissionCheckDrawer docx={docx} fileName={fileName} onClose={() => setOpen(false)} onToast={onToast} />
      )}
    </>
  );
}

/** Why a version's file cannot be checked, or undefined when it can. */
export function submissionUnavailable(paper: Paper, version: PaperVersion): string | undefined {
  if (version.docx) return undefined;
  if (version.provenance?.kind === 'sample' || sampleLibrary.some((sample) => sample.id === paper.id))
    return '示例论文没有原文件，不能做提交前检查';
  return '这一版没有保存原文件，不能做提交前检查；请在「新建评审」中拖入文件后检查';
}

/** The detail page's card: the check of the version's kept file, or why there is none. */
export function SubmissionCheckCard({
  paper,
  version,
  onToast,
}: {
  paper: Paper;
  version: PaperVersion;
  onToast: (text: string) => void;
}) {
  const reason = submissionUnavailable(paper, version);
  return (
    <div className="share-card">
      <div className="sc-text">
        <div className="sc-h">提交前检查 · 盲审版</div>
        <div className="sc-m">
          {reason ?? '检查文件里会暴露姓名、学校的属性、批注、修订和隐藏内容，并导出一份处理过的盲审版。原文件不变。'}
        </div>
      </div>
      <SubmissionCheckButton
        docx={version.docx}
        fileName={`${paper.title.replace(/\.docx$/i, '')}.docx`}
        onToast={onToast}
      />
    </div>
  );
}
