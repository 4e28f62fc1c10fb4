import { describe, expect, it } from 'vitest';
import { keptFileMissing } from './keptFile';
import { sampleLibrary } from './sampleLibrary';
import type { Paper, PaperVersion } from './records';

const own = { ...sampleLibrary[0], id: 'own-paper' } as Paper;
const version = (over: Partial<PaperVersion>) => ({ ...sampleLibrary[0].versions[0], ...over }) as PaperVersion;

describe('keptFileMissing', () => {
  it.each([
    ['a version with its file', own, version({ docx: new Uint8Array([1]), provenance: undefined }), undefined],
    ['a sample paper', sampleLibrary[0], version({ docx: undefined }), '示例论文没有原文件，不能导出批注版'],
    [
      'a version marked as a sample in an own paper',
      own,
      version({ docx: undefined, provenance: { kind: 'sample' } as PaperVersion['provenance'] }),
      '示例论文没有原文件，不能导出批注版',
    ],
    [
      'an own version saved without its file',
      own,
      version({ docx: undefined, provenance: undefined }),
      '这一版没有保存原文件，不能导出批注版',
    ],
  ])('%s', (_, paper, v, expected) => {
    expect(keptFileMissing(paper, v, '导出批注版')).toBe(expected);
  });

  it('offers the remedy only where the user can still drop the file in again', () => {
    const remedy = '；请在「新建评审」中拖入文件后检查';
    expect(keptFileMissing(own, version({ docx: undefined, provenance: undefined }), '做提交前检查', remedy)).toBe(
      `这一版没有保存原文件，不能做提交前检查${remedy}`,
    );
    expect(keptFileMissing(sampleLibrary[0], version({ docx: undefined }), '做提交前检查', remedy)).toBe(
      '示例论文没有原文件，不能做提交前检查',
    );
  });
});
