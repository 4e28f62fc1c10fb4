/**
 * Whether a version still has the Word file it was reviewed from. The commented copy and the submission check
 * both work on that file, so both explain its absence the same way.
 */
import type { Paper, PaperVersion } from './records';
import { sampleLibrary } from './sampleLibrary';

/**
 * Why `action` cannot be done on the version's kept file, or undefined when the file is there. `remedy` follows
 * the reason for the user's own papers, which can still be dropped in again; a sample has no file anywhere.
 */
export function keptFileMissing(paper: Paper, version: PaperVersion, action: string, remedy = ''): string | undefined {
  if (version.docx) return undefined;
  if (version.provenance?.kind === 'sample' || sampleLibrary.some((sample) => sample.id === paper.id))
    return `示例论文没有原文件，不能${action}`;
  return `这一版没有保存原文件，不能${action}${remedy}`;
}
