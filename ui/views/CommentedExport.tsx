import { useState } from 'react';
import { keptFileMissing, openIssues } from '../records';
import { ActionCard, type VersionCardProps } from './ActionCard';
import { addReviewComments, commentedFileName } from './commentedDocx';
import { docxType, saveDownload } from '../submission/saveDownload';

/** The user's own .docx with every open issue as a Word comment, offered as a download. */
export function CommentedExport({ paper, version, onToast }: VersionCardProps) {
  const [busy, setBusy] = useState(false);
  const reason = keptFileMissing(paper, version, '导出批注版');
  const open = openIssues(version).length;

  const exportFile = async () => {
    if (!version.docx || busy) return;
    setBusy(true);
    const outcome = await addReviewComments(version.docx, version.issues, new Date());
    setBusy(false);
    if (!outcome.ok) return onToast(outcome.message);
    const name = commentedFileName(paper.title);
    saveDownload(name, outcome.value.bytes, docxType);
    onToast(`已导出：${name}（下载文件夹）`);
  };

  return (
    <ActionCard
      title="批注版 Word"
      text={reason ?? `在你的原文件里把 ${open} 条待改问题加为 Word 批注（作者 inkwren），其余内容原样保留。`}
    >
      <button
        type="button"
        className="btn btn-sm"
        disabled={Boolean(reason) || busy}
        title={reason}
        onClick={() => void exportFile()}
      >
        导出批注版 Word
      </button>
    </ActionCard>
  );
}
