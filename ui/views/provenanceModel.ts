// Where a version's result came from, in words, and whether its issues are about the document at all.

import { reviewNotices, type Paper, type PaperVersion } from '../records';

export interface ProvenanceText {
  /** Short label for the badge: "评审服务", "模拟结果", "按标记估算", "示例". */
  readonly label: string;
  /** One line of detail: the rule packs and band, or what the label means. */
  readonly detail: string;
  readonly notices: readonly string[];
}

export function provenanceText(version: PaperVersion): ProvenanceText | undefined {
  const p = version.provenance;
  if (!p) return undefined;
  switch (p.kind) {
    case 'service': {
      const packs = p.packs.map((pack) => `${pack.id} ${pack.version}`).join('、');
      const parts = [packs ? `规则包 ${packs}` : '未报告规则包', p.bandLabel].filter(Boolean);
      return { label: '评审服务', detail: parts.join(' · '), notices: reviewNotices(p) };
    }
    case 'simulation':
      return { label: '模拟结果', detail: '评审服务不可用时本地生成', notices: [] };
    case 'estimate':
      return { label: '按标记估算', detail: '快速复审：按你的标注推算分数，未重新评审全文', notices: [] };
    case 'sample':
      return { label: '示例', detail: '随应用附带的示例论文', notices: [] };
  }
}

/**
 * Whether the version's issues are the simulation's sample issues: a simulated review, or a quick
 * re-review that carried them on.
 */
export function showsSampleIssues(paper: Paper, version: PaperVersion): boolean {
  const kind = version.provenance?.kind;
  if (kind === 'simulation') return true;
  return kind === 'estimate' && paper.versions.some((v) => v.provenance?.kind === 'simulation');
}

export const sampleIssuesNotice = '模拟结果：评审服务未能完成本次评审，下列问题是示例问题，不是对本文的发现。';
