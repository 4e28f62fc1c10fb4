import { useState } from 'react';
import { openIssues, sampleLibrary, type Paper, type PaperVersion } from '../records';
import { addReviewComments, commentedFileName } from './commentedDocx';
import { browserEnv } from './shareCard';

const docxType = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';

/** Why the commented file cannot be offered, or undefined when it can. */
export function commentedUnavailable(paper: Paper, version: PaperVersion): string | undefined {
  if (version.docx) return undefined;
  if (version.provenance?.kind === 'sample' || sampleLibrary.some((sample) => sample.id === paper.id))
    return '示例论文没有原文件，不能导出批注版';
  return '这一版没有保存原文件，不能导出批注版';
}

/** The user's own .docx with every open issue as a Word comment, offered as a download. */
export function CommentedExport({
  paper,
  version,
  onToast,
}: {
  paper: Paper;
  version: PaperVersion;
  onToast: (text: string) => void;
}) {
  const [busy, setBusy] = useState(false);
  const reason = commentedUnavailable(paper, version);
  const open = openIssues(version).length;

  const exportFile = async () => {
    if (!version.docx || busy) return;
    setBusy(true);
    const outcome = await addReviewComments(version.docx, version.issues, new Date());
    setBusy(false);
    if (!outcome.ok) return onToast(outcome.message);
    const name = commentedFileName(paper.title);
    const url = browserEnv.createObjectURL(new Blob([outcome.value.bytes as BlobPart], { type: docxType }));
    browserEnv.startDownload(url, name);
    browserEnv.setTimeout(() => browserEnv.revokeObjectURL(url), 2000);
    onToast(`已导出：${name}（下载文件夹）`);
  };

  return (
    <div className="share-card">
      <div className="sc-text">
        <div className="sc-h">批注版 Word</div>
        <div className="sc-m">
          {reason ?? `在你的原文件里把 ${open} 条待改问题加为 Word 批注（作者 inkwren），其余内容原样保留。`}
        </div>
      </div>
      <button
        type="button"
        className="btn btn-sm"
        disabled={Boolean(reason) || busy}
        title={reason}
        onClick={() => void exportFile()}
      >
        导出批注版 Word
      </button>
    </div>
  );
}
