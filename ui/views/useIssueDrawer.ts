import { useState } from 'react';
import type { Issue, IssueStatus } from '../records';
import type { IssueDrawerProps } from './IssueDrawer';
import { neighbourIssue } from './serviceFindings';

type Toast = (text: string, action?: { label: string; run: () => void }) => void;

/**
 * The issue drawer of the detail page: which issue it shows, and the list it walks with its previous /
 * next buttons (the list it was opened from). A status set in the drawer can be taken back from the toast.
 */
export function useIssueDrawer(
  issues: readonly Issue[],
  onIssueStatus: (issueId: string, status: IssueStatus) => void,
  onToast: Toast,
) {
  const [shown, setShown] = useState<Issue | undefined>(undefined);
  const [open, setOpen] = useState(false);
  const [list, setList] = useState<readonly string[]>([]);

  const show = (issue: Issue, from: readonly Issue[]) => {
    setShown({ ...issue });
    setList(from.map((i) => i.id));
    setOpen(true);
  };
  const step = (by: 1 | -1) => {
    const nextId = shown && neighbourIssue(list, shown.id, by);
    const next = nextId === undefined ? undefined : issues.find((i) => i.id === nextId);
    if (next) setShown({ ...next });
  };
  const onStatus = (issue: Issue, status: IssueStatus, toast: string) => {
    const setStatus = (next: IssueStatus) => {
      onIssueStatus(issue.id, next);
      setShown((was) => (was?.id === issue.id ? { ...was, status: next } : was));
    };
    setStatus(status);
    const before = issue.status;
    // Settling an issue is one click away from undoing; going back to open needs no undo of its own.
    if (status === 'open') onToast(toast);
    else {
      const undo = () => {
        setStatus(before);
        onToast('已撤销');
      };
      onToast(toast, { label: '撤销', run: undo });
    }
  };

  const props: Omit<IssueDrawerProps, 'version' | 'onToast'> = {
    issue: shown,
    open,
    position: { index: shown ? list.indexOf(shown.id) : -1, total: list.length },
    onPrevious: () => step(-1),
    onNext: () => step(1),
    onClose: () => setOpen(false),
    onStatus,
  };
  return { show, props };
}
