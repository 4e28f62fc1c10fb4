import { describe, expect, it } from 'vitest';
import {
  makeDims,
  makeIssue,
  type Issue,
  type IssueStatus,
  type Paper,
  type PaperVersion,
  type Severity,
} from '../records';
import { fillWrappedText, paintShareCard, shareCardFileName, type CardContext } from './shareCardModel';

interface TextOp {
  text: string;
  x: number;
  y: number;
  font: string;
  color: string;
}

/**
 * A context that records what is drawn. Every code point measures as wide as the
 * font's pixel size (or a fixed width when given), so widths depend on the font in force.
 */
function recordingContext(charWidth?: number) {
  const texts: TextOp[] = [];
  const fills: { color: string; rect: number[] }[] = [];
  let path: number[] = [];
  const ctx = {
    fillStyle: '' as unknown,
    strokeStyle: '' as unknown,
    lineWidth: 1,
    font: '',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    createLinearGradient: (...coords: number[]) => ({ coords, stops: [] as unknown[], addColorStop() {} }),
    fillRect() {},
    fillText(text: string, x: number, y: number) {
      texts.push({ text, x, y, font: ctx.font, color: String(ctx.fillStyle) });
    },
    measureText(text: string) {
      const size = charWidth ?? Number(/(\d+)px/.exec(ctx.font)?.[1] ?? 10);
      return { width: [...text].length * size };
    },
    beginPath() {
      path = [];
    },
    moveTo(x: number, y: number) {
      path = [x, y];
    },
    lineTo() {},
    arcTo() {},
    closePath() {},
    fill() {
      fills.push({ color: String(ctx.fillStyle), rect: path });
    },
    stroke() {},
  };
  return { ctx: ctx as unknown as CardContext, texts, fills };
}

describe('fillWrappedText', () => {
  it('ends the last allowed line with an ellipsis that fits, so a cut title does not pass for a whole one', () => {
    const { ctx, texts } = recordingContext(10);
    fillWrappedText(ctx, '一二三四五六七八九十', 110, 330, 35, 58, 2);
    expect(texts.map((t) => [t.text, t.x, t.y])).toEqual([
      ['一二三', 110, 330],
      ['四五…', 110, 388],
    ]);
  });

  it.each([
    ['a one-line issue title', '一二三四五六七八', 40, 1, ['一二三…']],
    ['Latin words, which move whole to the next line', 'deep learning models', 100, 3, ['deep', 'learning', 'models']],
    ['a cut inside a Latin word, which ends at the last space', 'news media framing studies', 120, 1, ['news media…']],
    ['text that fits, which gets no ellipsis', '一二三', 30, 1, ['一二三']],
  ])('wraps %s', (_, text, width, lines, expected) => {
    const { ctx, texts } = recordingContext(10);
    fillWrappedText(ctx, text, 0, 0, width, 10, lines);
    expect(texts.map((t) => t.text)).toEqual(expected);
  });

  it('never splits a character outside the basic plane into halves', () => {
    const { ctx, texts } = recordingContext(10);
    fillWrappedText(ctx, '𠀀𠀁𠀂𠀃𠀄', 0, 0, 25, 10);
    expect(texts.map((t) => t.text)).toEqual(['𠀀𠀁', '𠀂𠀃', '𠀄']);
  });

  it('keeps a line that is exactly as wide as the limit and draws the short last line', () => {
    const { ctx, texts } = recordingContext(10);
    fillWrappedText(ctx, 'abcdefg', 0, 0, 30, 10);
    expect(texts.map((t) => [t.text, t.y])).toEqual([
      ['abc', 0],
      ['def', 10],
      ['g', 20],
    ]);
  });

  it('puts a character wider than the limit on its own line instead of looping or drawing empty lines', () => {
    const { ctx, texts } = recordingContext(50);
    fillWrappedText(ctx, 'ab', 0, 0, 30, 10);
    expect(texts.map((t) => t.text)).toEqual(['a', 'b']);
  });
});

const issue = (id: string, sev: Severity, title: string, status: IssueStatus = 'open'): Issue =>
  makeIssue(id, sev, title, '第 1 章', '方法规范', '原文', '条款', '建议', undefined, status);

const paper: Paper = {
  id: 'p9',
  title: '短视频平台算法推荐对新闻消费行为的影响研究',
  disc: '新闻传播学',
  target: 'CSSCI',
  type: '实证研究 · 问卷',
  words: 32480,
  chapters: 6,
  refCount: 48,
  updatedAt: '刚刚',
  versions: [],
};

const versionWith = (score: number, issues: Issue[]): PaperVersion => ({
  id: 'p9v2',
  v: 2,
  date: '今天 14:20',
  score,
  mode: '复审',
  dims: makeDims(18, 12, 14, 13, 16, 15, 11),
  issues,
});

function paint(version: PaperVersion) {
  const rec = recordingContext();
  paintShareCard(rec.ctx, paper, version);
  const textAt = (x: number, y: number) => rec.texts.find((t) => t.x === x && t.y === y);
  return { ...rec, textAt };
}

describe('share card painting', () => {
  it.each([
    [70, [issue('a', 'P2', '一条')], '接近门槛 · 差最后一步', '#B54708'],
    [69, [issue('a', 'P2', '一条')], '未达标 · 建议先改 P0', '#B42318'],
    [50, [issue('a', 'P0', '已改', 'fixed'), issue('b', 'P1', '已忽略', 'ignored')], '已达标', '#027A48'],
  ])('gives score %i the right verdict and colour', (score, issues, text, color) => {
    const verdict = paint(versionWith(score, issues)).textAt(110, 675);
    expect(verdict).toMatchObject({ text, color });
  });

  it("states a service review's own band as the verdict, and marks a simulated review as such", () => {
    const service = {
      ...versionWith(64, [issue('a', 'P0', '一条')]),
      provenance: { kind: 'service' as const, packs: [], bandLabel: '合格（硕士）', notices: [], ruleCounts: [] },
    };
    expect(paint(service).textAt(110, 675)).toMatchObject({ text: '规范性 合格（硕士）', color: '#B42318' });
    expect(paint(service).texts.some((t) => t.text === '模拟结果')).toBe(false);
    const simulated = { ...versionWith(72, [issue('a', 'P0', '一条')]), provenance: { kind: 'simulation' as const } };
    expect(paint(simulated).texts.find((t) => t.text === '模拟结果')).toBeDefined();
  });

  it('leaves settled issues out of the counts and draws no box when nothing is open', () => {
    const card = paint(versionWith(50, [issue('a', 'P0', '已改', 'fixed'), issue('b', 'P1', '已忽略', 'ignored')]));
    expect(card.textAt(110, 765)?.text).toBe('P0 0 条 · P1 0 条 · P2 0 条');
    expect(card.fills.filter((f) => f.rect[1] >= 840)).toEqual([]);
    expect(card.texts.some((t) => t.x === 140 && t.y > 840)).toBe(false);
  });

  it.each([
    [72, '72'],
    [83.5, '83.5'],
    [75.8 - 72.5 + 80, '83.3'],
  ])('places "/ 100" after score %s measured as drawn, so its digits never run under it', (score, text) => {
    const card = paint(versionWith(score, []));
    expect(card.textAt(110, 610)?.text).toBe(text);
    const slash = card.texts.find((t) => t.text === '/ 100');
    // The recording context measures each code point as wide as the font size: 150 px for the score.
    expect(slash).toMatchObject({ x: 110 + [...text].length * 150 + 18, y: 610 });
  });

  it('boxes the first three open issues in stored order, skipping settled ones', () => {
    const card = paint(
      versionWith(60, [
        issue('1', 'P1', '甲'),
        issue('2', 'P0', '乙', 'fixed'),
        issue('3', 'P0', '丙'),
        issue('4', 'P2', '丁', 'ignored'),
        issue('5', 'P2', '戊'),
        issue('6', 'P0', '己'),
      ]),
    );
    expect(card.textAt(110, 765)?.text).toBe('P0 2 条 · P1 1 条 · P2 1 条');
    const boxes = card.fills.filter((f) => f.rect[1] >= 840).map((f) => [f.rect[1], f.color]);
    expect(boxes).toEqual([
      [840, '#FFFAEB'],
      [990, '#FEF3F2'],
      [1140, '#F2F4F7'],
    ]);
    const rows = [840, 990, 1140].map((y) => [card.textAt(140, y + 46), card.textAt(140, y + 88)]);
    expect(rows.map(([sev, title]) => [sev?.text, sev?.color, title?.text])).toEqual([
      ['P1', '#B54708', '甲'],
      ['P0', '#B42318', '丙'],
      ['P2', '#667085', '戊'],
    ]);
  });

  it('cuts a long paper title after two lines of 860 px, ending with an ellipsis', () => {
    const long = { ...paper, title: '题'.repeat(50) };
    const rec = recordingContext();
    paintShareCard(rec.ctx, long, versionWith(72, []));
    const titleLines = rec.texts.filter((t) => t.x === 110 && t.y >= 330 && t.y < 610);
    expect(titleLines.map((t) => [t.text, t.y])).toEqual([
      ['题'.repeat(20), 330],
      [`${'题'.repeat(19)}…`, 388],
    ]);
  });

  it('writes the footer and closing line below the third issue box, inside the white panel', () => {
    const card = paint(versionWith(72, [issue('1', 'P0', '甲'), issue('2', 'P0', '乙'), issue('3', 'P0', '丙')]));
    const lastBoxBottom = Math.max(...card.fills.filter((f) => f.rect[1] >= 840).map((f) => f.rect[1] + 120));
    const footer = card.texts.find((t) => t.text === '新闻传播学 × CSSCI · 今天 14:20 · 第 2 版');
    const closing = card.texts.find((t) => t.text === '每一条评审意见，都要能站得住脚');
    expect(lastBoxBottom).toBe(1260);
    // The footer's glyphs rise about one font size above its baseline.
    expect(footer!.y - 24).toBeGreaterThan(lastBoxBottom);
    expect(closing!.y).toBeGreaterThan(footer!.y);
    expect(closing!.y).toBeLessThan(150 + 1240);
  });
});

describe('share card file name', () => {
  it.each([
    ['一二三四五六七八九十甲乙丙丁戊己庚辛壬癸', 'inkwren_结论卡_一二三四五六七八九十甲乙丙丁戊己庚辛壬癸.png'],
    ['平台劳动中', 'inkwren_结论卡_平台劳动中.png'],
    ['a/b:c', 'inkwren_结论卡_a_b_c.png'],
  ])('keeps the whole title of %s, made safe for a file name', (title, name) => {
    expect(shareCardFileName(title)).toBe(name);
  });
});
