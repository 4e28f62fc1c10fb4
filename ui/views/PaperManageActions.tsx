import { useState, type FormEvent } from 'react';

/** Rename and delete for one paper, each asking before it acts. */
export function PaperManageActions({
  title,
  onRename,
  onDelete,
}: {
  title: string;
  onRename: (title: string) => void;
  onDelete: () => void;
}) {
  const [mode, setMode] = useState<'idle' | 'rename' | 'delete'>('idle');
  const [draft, setDraft] = useState(title);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (draft.trim() !== '') onRename(draft);
    setMode('idle');
  };

  if (mode === 'rename') {
    return (
      <form className="manage" onSubmit={submit}>
        <input
          className="manage-inp"
          aria-label="论文标题"
          value={draft}
          autoFocus
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => event.key === 'Escape' && setMode('idle')}
        />
        <button type="submit" className="btn btn-primary btn-sm" disabled={draft.trim() === ''}>
          保存
        </button>
        <button type="button" className="btn btn-sm" onClick={() => setMode('idle')}>
          取消
        </button>
      </form>
    );
  }
  if (mode === 'delete') {
    return (
      <div className="manage" role="alertdialog" aria-label="确认删除">
        <span className="manage-q">删除这篇论文和它的全部版本？</span>
        <button type="button" className="btn btn-sm danger-text" onClick={onDelete}>
          确认删除
        </button>
        <button type="button" className="btn btn-sm" onClick={() => setMode('idle')}>
          取消
        </button>
      </div>
    );
  }
  return (
    <>
      <button
        type="button"
        className="btn btn-sm"
        onClick={() => {
          setDraft(title);
          setMode('rename');
        }}
      >
        重命名
      </button>
      <button type="button" className="btn btn-sm" onClick={() => setMode('delete')}>
        删除
      </button>
    </>
  );
}
