import { describe, expect, it } from 'vitest';
import { radarGeometry, ringSegments, type RingItem } from './chartModel';

const names = ['选题价值', '文献综述', '理论框架', '研究方法', '数据分析', '写作规范', '创新贡献'];
const dimsOf = (values: number[]) => values.map((value, i) => ({ name: names[i] ?? `维度${i}`, value }));

describe('radar geometry', () => {
  it('places the default dimension values on the expected polygon', () => {
    expect(radarGeometry(dimsOf([18, 12, 14, 13, 16, 15, 11])).data).toBe(
      '134.0,50.4 164.0,84.1 177.7,118.0 152.0,145.5 111.8,154.1 87.2,118.7 106.5,86.1',
    );
  });

  it.each([
    [0, '134.0', '15.0', 'middle'],
    [1, '202.8', '48.1', 'start'],
    [2, '219.8', '131.6', 'start'],
    [3, '172.2', '198.3', 'start'],
    [4, '95.8', '198.3', 'end'],
    [5, '48.2', '131.6', 'end'],
    [6, '65.2', '48.1', 'end'],
  ])('puts label %i at (%s, %s) anchored %s', (k, x, y, anchor) => {
    const label = radarGeometry(dimsOf([18, 12, 14, 13, 16, 15, 11])).labels[k];
    expect(label).toEqual({ text: names[k], x, y, anchor });
  });

  it('spreads five dimensions over five axes at 72° steps with the first pointing up', () => {
    const g = radarGeometry(dimsOf([20, 20, 20, 20, 20]));
    expect(g.spokes).toEqual([
      { x2: '134.0', y2: '44.0' },
      { x2: '194.9', y2: '88.2' },
      { x2: '171.6', y2: '159.8' },
      { x2: '96.4', y2: '159.8' },
      { x2: '73.1', y2: '88.2' },
    ]);
    expect(g.data).toBe(g.rings[0]);
    expect(g.rings[0].split(' ')).toHaveLength(5);
  });

  it('draws a zero value through the centre while its dot stays near the rim', () => {
    const g = radarGeometry(dimsOf([0, 12, 14, 13, 16, 15, 11]));
    expect(g.data.split(' ')[0]).toBe('134.0,108.0');
    expect(g.dots[0]).toEqual({ cx: '134.0', cy: '47.8' });
    expect(108 - Number(g.dots[0].cy)).toBeCloseTo(60.2, 1);
  });

  it('places the rings at 0.66 and 0.33 of the radius, not at thirds', () => {
    const [, middle, inner] = radarGeometry(dimsOf([1, 1, 1, 1, 1, 1, 1])).rings;
    expect(middle.split(' ')[0]).toBe('134.0,65.8');
    expect(inner.split(' ')[0]).toBe('134.0,86.9');
  });

  it('does not clamp values outside the scale', () => {
    const first = (v: number) => radarGeometry(dimsOf([v, 10, 10, 10, 10, 10, 10])).data.split(' ')[0];
    expect(first(25)).toBe('134.0,28.0');
    expect(first(-5)).toBe('134.0,124.0');
  });
});

describe('radar of a version with unassessed dimensions', () => {
  const unassessed = (name: string) => ({ name, value: 0, assessed: false as const });
  it.each<[string, { name: string; value: number; assessed?: false }[], string[]]>([
    ['every dimension assessed: seven axes', dimsOf([18, 12, 14, 13, 16, 15, 11]), names],
    [
      'an unassessed dimension gets no axis instead of a spike to the centre',
      [...dimsOf([18, 12, 14, 13, 16]), unassessed('写作规范'), { name: '创新贡献', value: 11 }],
      ['选题价值', '文献综述', '理论框架', '研究方法', '数据分析', '创新贡献'],
    ],
    [
      'only the assessed ones are drawn, in their order',
      [
        unassessed('选题价值'),
        { name: '文献综述', value: 12 },
        unassessed('理论框架'),
        { name: '数据分析', value: 16 },
      ],
      ['文献综述', '数据分析'],
    ],
  ])('%s', (_title, dims, axes) => {
    const g = radarGeometry(dims);
    expect(g.labels.map((l) => l.text)).toEqual(axes);
    expect(g.data.split(' ')).toHaveLength(axes.length);
    expect(g.spokes).toHaveLength(axes.length);
  });

  it('draws the assessed values exactly as a radar of those alone', () => {
    const assessed = dimsOf([20, 20, 20, 20, 20]);
    expect(radarGeometry([...assessed, unassessed('写作规范')])).toEqual(radarGeometry(assessed));
  });
});

describe('ring segments', () => {
  const items = (p0: number, p1: number, p2: number): RingItem[] => [
    { label: 'P0 必须改', value: p0, color: '#D92D20' },
    { label: 'P1 建议改', value: p1, color: '#F79009' },
    { label: 'P2 可选', value: p2, color: '#98A2B3' },
  ];

  it('chains the arcs of 4, 3 and 3 open issues into a closed ring', () => {
    expect(ringSegments(items(4, 3, 3), 10)).toEqual([
      { color: '#D92D20', dashArray: '85.5 128.2', dashOffset: '0.0' },
      { color: '#F79009', dashArray: '64.1 149.5', dashOffset: '-85.5' },
      { color: '#98A2B3', dashArray: '64.1 149.5', dashOffset: '-149.5' },
    ]);
  });

  it('draws no arc when nothing is open', () => {
    expect(ringSegments(items(0, 0, 0), 1)).toEqual([]);
  });

  it('starts a later arc after the earlier ones even when a middle item is zero', () => {
    expect(ringSegments(items(1, 0, 1), 2).map((s) => s.dashOffset)).toEqual(['0.0', '-106.8']);
  });
});
