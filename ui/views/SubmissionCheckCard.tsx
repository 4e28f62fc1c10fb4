import { keptFileMissing, type Paper, type PaperVersion } from '../records';
import { SubmissionCheckButton } from '../submission/SubmissionCheckButton';
import { ActionCard, type VersionCardProps } from './ActionCard';

/** Why a version's file cannot be checked, or undefined when it can. */
function submissionUnavailable(paper: Paper, version: PaperVersion): string | undefined {
  return keptFileMissing(paper, version, '做提交前检查', '；请在「新建评审」中拖入文件后检查');
}

/** The detail page's card: the check of the version's kept file, or why there is none. */
export function SubmissionCheckCard({ paper, version, onToast }: VersionCardProps) {
  const reason = submissionUnavailable(paper, version);
  return (
    <ActionCard
      title="提交前检查 · 盲审版"
      text={reason ?? '检查文件里会暴露姓名、学校的属性、批注、修订和隐藏内容，并导出一份处理过的盲审版。原文件不变。'}
    >
      <SubmissionCheckButton
        docx={version.docx}
        fileName={`${paper.title.replace(/\.docx$/i, '')}.docx`}
        onToast={onToast}
      />
    </ActionCard>
  );
}
