// Layout of the 1080 × 1440 share card. Everything here draws onto a context it is
// handed, so the layout runs against a recording fake in tests and against a real
// canvas in the app.
import { exportTimeText, openCount, openIssues, type Paper, type PaperVersion, type Severity } from '../records';
import { fileNameTitle } from './paperModel';
import { conformanceVerdict, isUnscored, scoreFigure, unscoredVerdict } from './scoreScope';

export const cardWidth = 1080;
export const cardHeight = 1440;

/** The parts of a 2D context the card uses. */
export type CardContext = Pick<
  CanvasRenderingContext2D,
  | 'fillStyle'
  | 'strokeStyle'
  | 'lineWidth'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
  | 'createLinearGradient'
  | 'fillRect'
  | 'fillText'
  | 'measureText'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'arcTo'
  | 'closePath'
  | 'fill'
  | 'stroke'
>;

export function cardFont(weight: number, size: number): string {
  return `${weight} ${size}px 'PingFang SC','Microsoft YaHei',sans-serif`;
}

/** Lays out a rounded rectangle as the current path; the caller fills it. */
export function roundedRectPath(ctx: CardContext, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

const wordChar = /^[A-Za-z0-9]$/;

/** True when a break between the two would cut a Latin word or number in two. */
function cutsWord(before: string, after: string): boolean {
  return wordChar.test(before.slice(-1)) && wordChar.test(after);
}

/**
 * Splits text into lines no wider than `maxWidth` in the context's current font. Chinese breaks between
 * any two code points; a Latin word moves whole to the next line when the line has a space to break at.
 */
export function wrapLines(ctx: CardContext, text: string, maxWidth: number): string[] {
  const lines: string[] = [];
  let line = '';
  for (const codePoint of text) {
    const candidate = line + codePoint;
    if (ctx.measureText(candidate).width <= maxWidth || line === '') {
      line = candidate;
      continue;
    }
    const space = line.lastIndexOf(' ');
    if (space > 0 && cutsWord(line, codePoint)) {
      lines.push(line.slice(0, space));
      line = line.slice(space + 1) + codePoint;
    } else {
      lines.push(line);
      line = codePoint === ' ' ? '' : codePoint;
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}

/** The line shortened until it fits with "…" after it, at a space when that keeps a word whole. */
function withEllipsis(ctx: CardContext, line: string, next: string, maxWidth: number): string {
  let points = [...line];
  const space = line.lastIndexOf(' ');
  if (space > line.length / 2 && cutsWord(line, next)) points = [...line.slice(0, space)];
  while (points.length > 0 && ctx.measureText(`${points.join('')}…`).width > maxWidth) points.pop();
  return `${points.join('').trimEnd()}…`;
}

/**
 * Draws text wrapped in the context's current font, at most `maxLines` lines; when text is left over,
 * the last line ends with "…" so a cut title never reads as a whole one.
 */
export function fillWrappedText(
  ctx: CardContext,
  text: string,
  x: number,
  y: number,
  maxWidth: number,
  lineHeight: number,
  maxLines = 3,
): void {
  const lines = wrapLines(ctx, text, maxWidth);
  const shown = lines.slice(0, maxLines);
  if (lines.length > maxLines) {
    const last = shown.length - 1;
    shown[last] = withEllipsis(ctx, shown[last], lines[maxLines].slice(0, 1), maxWidth);
  }
  shown.forEach((line, k) => ctx.fillText(line, x, y + k * lineHeight));
}

export interface Verdict {
  text: string;
  color: string;
}

/**
 * A service review's own band stands as the verdict, read as conformance to writing and citation norms
 * ("规范性 良好（硕士）"), never as a verdict on the research; its colour still follows the open issues
 * and score. A paper nothing could be checked in has no verdict.
 */
export function cardVerdict(version: PaperVersion): Verdict {
  if (isUnscored(version)) return { text: unscoredVerdict, color: '#667085' };
  const serviceBand = version.provenance?.kind === 'service' ? version.provenance.bandLabel : undefined;
  const band = serviceBand === undefined ? undefined : conformanceVerdict(serviceBand);
  if (openIssues(version).length === 0) return { text: band ?? '已达标', color: '#027A48' };
  if (band) return { text: band, color: version.score >= 70 ? '#B54708' : '#B42318' };
  if (version.score >= 70) return { text: '接近门槛 · 差最后一步', color: '#B54708' };
  return { text: '未达标 · 建议先改 P0', color: '#B42318' };
}

/**
 * The third issue box reaches down to y 1260, so the footer and the closing line
 * sit below it (and the white panel is long enough to hold them) instead of being
 * painted across the box.
 */
const footerBaseline = 1310;
const scoreGap = 18;
const panelHeight = 1240;

const boxGround: Record<Severity, string> = { P0: '#FEF3F2', P1: '#FFFAEB', P2: '#F2F4F7' };
const boxInk: Record<Severity, string> = { P0: '#B42318', P1: '#B54708', P2: '#667085' };

/** The download name keeps the whole title, made safe for a file name (see fileNameTitle). */
export function shareCardFileName(title: string): string {
  const safe = fileNameTitle(title);
  return `inkwren_结论卡${safe ? `_${safe}` : ''}.png`;
}

function fillTextIn(ctx: CardContext, text: string, x: number, y: number, font: string, color: string): void {
  ctx.font = font;
  ctx.fillStyle = color;
  ctx.fillText(text, x, y);
}

function fillRoundedRect(ctx: CardContext, x: number, y: number, w: number, h: number, r: number, color: string) {
  roundedRectPath(ctx, x, y, w, h, r);
  ctx.fillStyle = color;
  ctx.fill();
}

/** Paints the whole card for a paper's version onto a 1080 × 1440 context. */
export function paintShareCard(ctx: CardContext, paper: Paper, version: PaperVersion): void {
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';

  const gradient = ctx.createLinearGradient(0, 0, cardWidth, cardHeight);
  gradient.addColorStop(0, '#0F2C6B');
  gradient.addColorStop(1, '#2563EB');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, cardWidth, cardHeight);

  fillTextIn(ctx, 'inkwren · 本机论文评审', 70, 90, cardFont(500, 30), 'rgba(255,255,255,.9)');
  fillRoundedRect(ctx, 60, 150, 960, panelHeight, 36, '#FFFFFF');
  fillRoundedRect(ctx, 110, 205, 210, 52, 26, '#EFF4FF');
  fillTextIn(ctx, '规范性评分', 140, 240, cardFont(500, 24), '#1D4ED8');
  // A sample review must not pass for a review of this paper once the image leaves the app.
  if (version.provenance?.kind === 'simulation') {
    fillRoundedRect(ctx, 340, 205, 180, 52, 26, '#FEF3F2');
    fillTextIn(ctx, '模拟结果', 370, 240, cardFont(500, 24), '#B42318');
  }

  ctx.font = cardFont(600, 42);
  ctx.fillStyle = '#101828';
  fillWrappedText(ctx, paper.title, 110, 330, 860, 58, 2);

  // "/ 100" follows the digits as drawn: measured in the large font, so a decimal score (83.5) cannot
  // run under it.
  const score = scoreFigure(version);
  fillTextIn(ctx, score, 110, 610, cardFont(700, 150), '#101828');
  const scoreWidth = ctx.measureText(score).width;
  fillTextIn(ctx, '/ 100', 110 + scoreWidth + scoreGap, 610, cardFont(400, 30), '#667085');

  const verdict = cardVerdict(version);
  fillTextIn(ctx, verdict.text, 110, 675, cardFont(500, 30), verdict.color);
  fillTextIn(ctx, '只评写作与引用规范，不评价研究内容', 110, 705, cardFont(400, 20), '#98A2B3');

  ctx.beginPath();
  ctx.moveTo(110, 715);
  ctx.lineTo(970, 715);
  ctx.strokeStyle = '#E4E7EC';
  ctx.lineWidth = 2;
  ctx.stroke();

  const counts = `P0 ${openCount(version, 'P0')} 条 · P1 ${openCount(version, 'P1')} 条 · P2 ${openCount(version, 'P2')} 条`;
  fillTextIn(ctx, counts, 110, 765, cardFont(400, 26), '#667085');

  openIssues(version)
    .slice(0, 3)
    .forEach((issue, k) => {
      const top = 840 + 150 * k;
      fillRoundedRect(ctx, 110, top, 860, 120, 20, boxGround[issue.sev] ?? boxGround.P2);
      fillTextIn(ctx, issue.sev, 140, top + 46, cardFont(600, 26), boxInk[issue.sev] ?? boxInk.P2);
      ctx.font = cardFont(500, 30);
      ctx.fillStyle = '#101828';
      fillWrappedText(ctx, issue.title, 140, top + 88, 760, 40, 1);
    });

  const footer = `${paper.disc} × ${paper.target} · ${exportTimeText(version.date, version.dateMs)} · 第 ${version.v} 版`;
  fillTextIn(ctx, footer, 110, footerBaseline, cardFont(400, 24), '#667085');
  fillTextIn(ctx, '每一条评审意见，都要能站得住脚', 110, footerBaseline + 50, cardFont(500, 26), '#2563EB');
}
