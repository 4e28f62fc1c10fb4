// What the two printed reports and the share summary hold, from a paper and one of
// its versions. Pure: the print layout, the preview and the tests all read these values.
import {
  reviewNotices,
  exportTimeText,
  openCount,
  openIssues,
  severities,
  severityLegends,
  type Issue,
  type Paper,
  type PaperVersion,
  type ScoreDimension,
  type Severity,
  type VersionProvenance,
} from '../records';
import { cardVerdict } from './shareCardModel';
import { scopeLine, scoreFigure } from './scoreScope';
import { fileNameTitle } from './paperModel';

export type ReportKind = 'check' | 'polish';

export const reportBrand: Readonly<Record<ReportKind, string>> = Object.freeze({
  check: 'inkwren · 论文检测报告',
  polish: 'inkwren · 结构及润色报告',
});

const reportLabel: Readonly<Record<ReportKind, string>> = Object.freeze({ check: '检测报告', polish: '润色报告' });

/** "inkwren_检测报告_{the title}.pdf"; the host adds " (1)"… when taken. */
export function reportFileName(kind: ReportKind, title: string): string {
  const safe = fileNameTitle(title);
  return `inkwren_${reportLabel[kind]}${safe ? `_${safe}` : ''}.pdf`;
}

/** The report's own title, which the PDF carries as its title. */
export function reportTitle(kind: ReportKind, title: string): string {
  return title ? `${title} · ${reportLabel[kind]}` : reportLabel[kind];
}

export interface ProvenanceText {
  /** One short label, e.g. "模拟结果". */
  label: string;
  /** Further lines that say what the label means for this report. */
  lines: string[];
}

/** Says where a version's findings came from, so a reader never takes a sample for a finding. */
export function provenanceText(provenance: VersionProvenance | undefined): ProvenanceText {
  switch (provenance?.kind) {
    case 'service': {
      const lines = [];
      if (provenance.unscored) lines.push('未评分：文中没有任何检查项可以检查的内容。');
      else if (provenance.bandLabel) lines.push(`规范性评级：${provenance.bandLabel}`);
      if (provenance.packs.length > 0)
        lines.push(`规则包：${provenance.packs.map((p) => `${p.id} ${p.version}`).join('、')}`);
      lines.push(...reviewNotices(provenance));
      return { label: '评审服务结果', lines };
    }
    case 'simulation':
      return {
        label: '模拟结果',
        lines: ['评审服务不可用时由本机模拟生成；其中的问题是示例问题，不是对本文的检测结论。'],
      };
    case 'estimate':
      return { label: '复审估算', lines: ['按上一版的标记推算，未重新检测全文。'] };
    case 'sample':
      return { label: '示例数据', lines: ['内置的示例论文，问题为演示用示例。'] };
    default:
      return { label: '来源未记录', lines: [] };
  }
}

/** "第 3 章 3.1 · 第 12 段": the chapter, and the paragraph when it is known and not already named. */
export function issueWhere(issue: Issue): string {
  if (issue.paragraph === undefined || /段/.test(issue.chapter)) return issue.chapter;
  return `${issue.chapter} · 第 ${issue.paragraph} 段`;
}

export interface ReportIssue {
  id: string;
  sev: Severity;
  title: string;
  where: string;
  source: string;
  quote: string;
  clause: string;
  advice: string;
  rewrite?: string;
  dimension?: string;
}

/**
 * An issue's title with its group ("【格式】") and, for a finding that stands for several paragraphs, how many:
 * the reports and the commented copy show format findings apart from the text findings.
 */
export function groupedTitle(issue: Issue): string {
  const group = issue.group ? `【${issue.group}】` : '';
  const count = issue.count && issue.count > 1 ? `（共 ${issue.count} 处）` : '';
  return `${group}${issue.title}${count}`;
}

function reportIssue(issue: Issue): ReportIssue {
  const entry: ReportIssue = {
    id: issue.id,
    sev: issue.sev,
    title: groupedTitle(issue),
    where: issueWhere(issue),
    source: issue.source,
    quote: issue.quote,
    clause: issue.clause,
    advice: issue.advice,
  };
  if (issue.rewrite) entry.rewrite = issue.rewrite;
  if (issue.dimension) entry.dimension = issue.dimension;
  return entry;
}

export interface ReportHead {
  kind: ReportKind;
  brand: string;
  title: string;
  /** The day the file was made, "2026-12-16". */
  madeOn: string;
  /** "第 2 版 · 复审 · 评审于 今天 14:20". */
  versionLine: string;
  provenance: ProvenanceText;
  foot: string;
}

export interface SeverityGroup {
  sev: Severity;
  legend: string;
  issues: ReportIssue[];
}

export interface CheckReport {
  head: ReportHead;
  score: number;
  /** The score as shown: "—" when the paper had nothing any check could read. */
  scoreText: string;
  /** What the score measured and what it did not, in one line. */
  scope: string;
  verdict: string;
  openBySev: Record<Severity, number>;
  dims: readonly ScoreDimension[];
  groups: SeverityGroup[];
  /** What the reference check concluded, as sentences. */
  references: string[];
  referenceIssues: ReportIssue[];
  fixed: ReportIssue[];
  ignored: ReportIssue[];
}

function isoDay(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function reportHead(kind: ReportKind, paper: Paper, version: PaperVersion, now: Date): ReportHead {
  return {
    kind,
    brand: reportBrand[kind],
    title: paper.title,
    madeOn: isoDay(now),
    versionLine: `第 ${version.v} 版 · ${version.mode} · 评审于 ${exportTimeText(version.date, version.dateMs)}`,
    provenance: provenanceText(version.provenance),
    foot: `${paper.disc} × ${paper.target} · ${paper.type}`,
  };
}

const isReferenceIssue = (issue: Issue) => issue.source === '文献核验' || issue.chapter === '参考文献';

function referenceConclusions(paper: Paper, version: PaperVersion): string[] {
  const found = version.issues.filter(isReferenceIssue);
  const open = found.filter((issue) => issue.status === 'open');
  const lines = [`参考文献共 ${paper.refCount} 条。`];
  if (found.length === 0) lines.push('文献核验未发现问题。');
  else
    lines.push(
      `文献核验发现 ${found.length} 条问题，其中待改 ${open.length} 条、已改 ${found.filter((i) => i.status === 'fixed').length} 条、已忽略 ${found.filter((i) => i.status === 'ignored').length} 条。`,
    );
  if (version.provenance?.kind === 'service') {
    // A result that sent every finding has them all in this report, the listed ones first.
    const all = version.issues.some((issue) => issue.unlisted === true);
    for (const count of version.provenance.ruleCounts) {
      if (count.found > count.listed)
        lines.push(
          all
            ? `规则 ${count.rule} 共 ${count.found} 处，全部列入本报告（前 ${count.listed} 处计入评审结果的列表）。`
            : `规则 ${count.rule} 共 ${count.found} 处，报告列出 ${count.listed} 处。`,
        );
    }
  }
  return lines;
}

export function checkReport(paper: Paper, version: PaperVersion, now: Date): CheckReport {
  const open = openIssues(version);
  return {
    head: reportHead('check', paper, version, now),
    score: version.score,
    scoreText: scoreFigure(version),
    scope: scopeLine(version),
    verdict: cardVerdict(version).text,
    openBySev: { P0: openCount(version, 'P0'), P1: openCount(version, 'P1'), P2: openCount(version, 'P2') },
    dims: version.dims,
    groups: severities.map((sev) => ({
      sev,
      legend: severityLegends[sev],
      issues: open.filter((issue) => issue.sev === sev).map(reportIssue),
    })),
    references: referenceConclusions(paper, version),
    referenceIssues: open.filter(isReferenceIssue).map(reportIssue),
    fixed: version.issues.filter((issue) => issue.status === 'fixed').map(reportIssue),
    ignored: version.issues.filter((issue) => issue.status === 'ignored').map(reportIssue),
  };
}

export interface ChapterGroup {
  chapter: string;
  issues: ReportIssue[];
}

export interface PolishReport {
  head: ReportHead;
  /** Open polish findings grouped by chapter, chapters in the order they first occur. */
  chapters: ChapterGroup[];
  longSentences: ReportIssue[];
  /** Advice with its rewrite as the worked example. */
  examples: ReportIssue[];
  structure: ReportIssue[];
}

const isPolish = (issue: Issue) => issue.source === '结构润色' || issue.source === '语言润色';
const isLongSentence = (issue: Issue) => /长句|单句长达/.test(issue.title);
const isStructure = (issue: Issue) =>
  issue.source === '结构润色' &&
  !isLongSentence(issue) &&
  /结构|章节|标题|层级|摘要|论证|框架/.test(issue.title + issue.clause);

export function polishReport(paper: Paper, version: PaperVersion, now: Date): PolishReport {
  const polish = openIssues(version).filter(isPolish);
  const chapters: ChapterGroup[] = [];
  for (const issue of polish) {
    let group = chapters.find((g) => g.chapter === issue.chapter);
    if (!group) chapters.push((group = { chapter: issue.chapter, issues: [] }));
    group.issues.push(reportIssue(issue));
  }
  return {
    head: reportHead('polish', paper, version, now),
    chapters,
    longSentences: polish.filter(isLongSentence).map(reportIssue),
    examples: polish.filter((issue) => issue.rewrite).map(reportIssue),
    structure: polish.filter(isStructure).map(reportIssue),
  };
}

const severityRank: Readonly<Record<Severity, number>> = { P0: 0, P1: 1, P2: 2 };

/** The open issues most worth fixing first: by severity, then in stored order. */
export function gravestIssues(version: PaperVersion, count = 3): Issue[] {
  return openIssues(version)
    .map((issue, index) => ({ issue, index }))
    .sort((a, b) => severityRank[a.issue.sev] - severityRank[b.issue.sev] || a.index - b.index)
    .slice(0, count)
    .map(({ issue }) => issue);
}

/** The plain-text summary "分享" puts on the clipboard. No link: nothing is uploaded anywhere. */
export function reviewSummary(paper: Paper, version: PaperVersion): string {
  const lines = [
    `《${paper.title}》评审摘要（inkwren）`,
    `规范性评分 ${scoreFigure(version)} / 100 · ${cardVerdict(version).text}`,
    scopeLine(version),
    `待改：P0 ${openCount(version, 'P0')} 条 · P1 ${openCount(version, 'P1')} 条 · P2 ${openCount(version, 'P2')} 条`,
  ];
  const gravest = gravestIssues(version);
  if (gravest.length > 0) {
    lines.push('最需要先改的问题：');
    gravest.forEach((issue, k) => lines.push(`${k + 1}. [${issue.sev}] ${issue.title}（${issueWhere(issue)}）`));
  }
  const provenance = provenanceText(version.provenance);
  if (provenance.label === '模拟结果' || provenance.label === '示例数据')
    lines.push(`注：${provenance.label}，问题为示例。`);
  lines.push(`${paper.disc} × ${paper.target} · 第 ${version.v} 版 · ${exportTimeText(version.date, version.dateMs)}`);
  return lines.join('\n');
}

/** "12 页 · 1.8 MB": the facts of a file that was made, never before. */
export function fileFacts(pages: number, bytes: number): string {
  const size =
    bytes >= 1024 * 1024 ? `${(bytes / (1024 * 1024)).toFixed(1)} MB` : `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `PDF · ${pages} 页 · ${size}`;
}
