// What the check's page shows: findings grouped by kind in a fixed order, the names the copy may replace,
// and the one-line summary.
import { sectionNames, type SectionKind } from './sections';
import { findingKindNames, type Finding, type FindingKind, type SubmissionCheck } from './submissionCheck';
import type { BlindCopyChoices } from './blindCopy';

export interface FindingGroup {
  kind: FindingKind;
  title: string;
  findings: Finding[];
}

export function groupFindings(findings: readonly Finding[]): FindingGroup[] {
  const order = Object.keys(findingKindNames) as FindingKind[];
  return order
    .map((kind) => ({ kind, title: findingKindNames[kind], findings: findings.filter((f) => f.kind === kind) }))
    .filter((group) => group.findings.length > 0);
}

/** One tick per text and section, however many paragraphs hold it. */
export interface NameTick {
  key: string;
  section: SectionKind;
  text: string;
  label: string;
}

export function nameTicks(findings: readonly Finding[]): NameTick[] {
  const ticks = new Map<string, NameTick>();
  for (const f of findings) {
    if (!f.replace) continue;
    const key = `${f.replace.section}\u0000${f.replace.text}`;
    if (!ticks.has(key))
      ticks.set(key, { key, ...f.replace, label: `「${sectionNames[f.replace.section]}」中的「${f.replace.text}」` });
  }
  return [...ticks.values()];
}

export function copyChoices(
  ticks: readonly NameTick[],
  ticked: ReadonlySet<string>,
  clearProperties: boolean,
  removeComments: boolean,
): BlindCopyChoices {
  return {
    clearProperties,
    removeComments,
    replace: ticks.filter((t) => ticked.has(t.key)).map((t) => ({ section: t.section, text: t.text })),
  };
}

export function checkSummary(check: SubmissionCheck): string {
  if (check.findings.length === 0) return '没有发现会暴露身份或遗留的内容';
  const fixable = check.findings.filter((f) => f.fix).length;
  return `发现 ${check.findings.length} 处需要处理${fixable ? `，其中 ${fixable} 处可在盲审版中自动处理` : ''}`;
}
