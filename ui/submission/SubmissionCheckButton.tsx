import { useState, type MouseEvent } from 'react';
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
