import { useRef } from 'react';
import type { Paper } from '../records';

export interface LibraryBackupActions {
  onExport: () => void;
  onImport: (file: File) => void;
  onRemoveSamples: () => void;
}

/** Backup out and in, and dropping the shipped samples once the user no longer wants them. */
export function LibraryBackupBar({ papers, actions }: { papers: readonly Paper[]; actions: LibraryBackupActions }) {
  const input = useRef<HTMLInputElement>(null);
  const hasSamples = papers.some((paper) => paper.sample);
  return (
    <div className="lib-backup">
      <span className="lib-backup-t">论文库保存在本机；可导出备份，或把备份文件拖到此页导入。</span>
      <button type="button" className="btn btn-sm" onClick={actions.onExport}>
        导出备份
      </button>
      <button type="button" className="btn btn-sm" onClick={() => input.current?.click()}>
        导入备份
      </button>
      <input
        ref={input}
        type="file"
        accept=".json,application/json"
        hidden
        aria-label="选择备份文件"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) actions.onImport(file);
        }}
      />
      {hasSamples && (
        <button type="button" className="btn btn-sm" onClick={actions.onRemoveSamples}>
          移除示例论文
        </button>
      )}
    </div>
  );
}
