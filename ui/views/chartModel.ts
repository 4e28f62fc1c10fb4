// Geometry of the two score charts. Coordinates are in view-box units and are
// written with one decimal so the drawings are stable across engines.

/** One decimal, never "-0.0" (a zero offset must read the same as any other zero). */
export function oneDecimal(x: number): string {
  const text = x.toFixed(1);
  return text === '-0.0' ? '0.0' : text;
}

export const radarBox = { width: 268, height: 220 } as const;
const centreX = 134;
const centreY = 108;
const outerRadius = 64;
const fullScale = 20;
const labelDistance = 88;
/** Dots mark the axes near the rim whatever the value, so they read as axis ends, not data. */
export const radarDotDistance = outerRadius * 0.94;

export interface RadarPoint {
  x: number;
  y: number;
}

export interface RadarLabel {
  text: string;
  x: string;
  y: string;
  anchor: 'start' | 'middle' | 'end';
}

export interface RadarGeometry {
  /** Outer, middle and inner ring, each a polygon points attribute. */
  rings: [string, string, string];
  spokes: { x2: string; y2: string }[];
  data: string;
  dots: { cx: string; cy: string }[];
  labels: RadarLabel[];
  centre: { x: number; y: number };
}

function angleOf(k: number, n: number): number {
  return (2 * Math.PI * k) / n - Math.PI / 2;
}

function pointAt(k: number, n: number, distance: number): RadarPoint {
  const theta = angleOf(k, n);
  return { x: centreX + distance * Math.cos(theta), y: centreY + distance * Math.sin(theta) };
}

function polygon(points: RadarPoint[]): string {
  return points.map((p) => `${oneDecimal(p.x)},${oneDecimal(p.y)}`).join(' ');
}

function labelFor(name: string, k: number, n: number): RadarLabel {
  const p = pointAt(k, n, labelDistance);
  const sin = Math.sin(angleOf(k, n));
  const shift = sin > 0.55 ? 11 : sin < -0.55 ? -5 : 4;
  const anchor = p.x < 124 ? 'end' : p.x > 144 ? 'start' : 'middle';
  return { text: name, x: oneDecimal(p.x), y: oneDecimal(p.y + shift), anchor };
}

/**
 * Values are drawn unclamped: a value outside 0–20 shows as such instead of being hidden. A dimension
 * no check could assess has no axis: drawn at its stored 0 it would read as the weakest of all.
 */
export function radarGeometry(all: readonly { name: string; value: number; assessed?: false }[]): RadarGeometry {
  const dims = all.filter((d) => d.assessed !== false);
  const n = dims.length;
  const axes = dims.map((_, k) => k);
  const ring = (distance: number) => polygon(axes.map((k) => pointAt(k, n, distance)));
  return {
    rings: [ring(outerRadius), ring(outerRadius * 0.66), ring(outerRadius * 0.33)],
    spokes: axes.map((k) => {
      const p = pointAt(k, n, outerRadius);
      return { x2: oneDecimal(p.x), y2: oneDecimal(p.y) };
    }),
    data: polygon(dims.map((d, k) => pointAt(k, n, (d.value / fullScale) * outerRadius))),
    dots: axes.map((k) => {
      const p = pointAt(k, n, radarDotDistance);
      return { cx: oneDecimal(p.x), cy: oneDecimal(p.y) };
    }),
    labels: dims.map((d, k) => labelFor(d.name, k, n)),
    centre: { x: centreX, y: centreY },
  };
}

export const ringBox = { width: 88, height: 88 } as const;
export const ringCentre = 44;
export const ringRadius = 34;
export const ringCircumference = 2 * Math.PI * ringRadius;

export interface RingItem {
  label: string;
  value: number;
  color: string;
}

export interface RingSegment {
  color: string;
  dashArray: string;
  dashOffset: string;
}

/** One dashed circle per non-zero item; each starts where the arcs before it end. */
export function ringSegments(items: readonly RingItem[], total: number): RingSegment[] {
  const segments: RingSegment[] = [];
  let start = 0;
  for (const item of items) {
    const length = (item.value / total) * ringCircumference;
    if (item.value !== 0) {
      segments.push({
        color: item.color,
        dashArray: `${oneDecimal(length)} ${oneDecimal(ringCircumference - length)}`,
        dashOffset: oneDecimal(-start),
      });
    }
    start += length;
  }
  return segments;
}
