// The introduction's assembly: the packs the review service reviews with now and what each
// contributes, counted by the service from the packs themselves. Nothing here is a fixed figure.

/** One pack in use, as the review service lists it. */
export interface PackInUse {
  readonly kind: string;
  readonly id: string;
  readonly version: string;
  readonly name: string;
  readonly rules?: number;
  readonly termGroups?: number;
}

export interface AssemblyCard {
  key: string;
  name: string;
  /** The count with its unit; empty when the pack contributes data the rules read (a school's format). */
  figure: string;
  unit: string;
  detail: string;
}

export interface Assembly {
  cards: AssemblyCard[];
  /** Rules taking part in a review, summed over the packs (each rule comes from one pack). */
  rules: string;
  termGroups: string;
}

const kindOrder = ['skill', 'norm', 'kb', 'format'];
const kindLabel: Readonly<Record<string, string>> = {
  skill: '评审 Skill',
  norm: '规范 Skill',
  kb: '学科知识库',
  format: '学校格式规范',
};

export function groupDigits(n: number): string {
  return n.toLocaleString('zh-CN');
}

function rank(kind: string): number {
  const at = kindOrder.indexOf(kind);
  return at < 0 ? kindOrder.length : at;
}

/** The cards in kind order (skills, norms, knowledge bases, formats, others), then by id. */
export function assemblyOf(packs: readonly PackInUse[]): Assembly {
  const sorted = [...packs].sort((a, b) => rank(a.kind) - rank(b.kind) || a.id.localeCompare(b.id));
  const cards = sorted.map((pack): AssemblyCard => {
    const rules = pack.rules ?? 0;
    const terms = pack.termGroups ?? 0;
    const [figure, unit] =
      rules > 0 ? [groupDigits(rules), '条规则'] : terms > 0 ? [groupDigits(terms), '组术语'] : ['', ''];
    return {
      key: pack.id,
      name: `${pack.name} v${pack.version}`,
      figure,
      unit,
      detail: `${kindLabel[pack.kind] ?? pack.kind} · ${pack.id}`,
    };
  });
  const sum = (pick: (p: PackInUse) => number | undefined) => packs.reduce((n, p) => n + (pick(p) ?? 0), 0);
  return { cards, rules: groupDigits(sum((p) => p.rules)), termGroups: groupDigits(sum((p) => p.termGroups)) };
}
