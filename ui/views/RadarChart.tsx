import type { ScoreDimension } from '../records';
import { radarBox, radarGeometry } from './chartModel';

export interface RadarChartProps {
  dims: readonly ScoreDimension[];
}

const labelFont = 'Inter,sans-serif';

/** The dimension scores on a radar; colours come from the theme so it follows the chosen theme. */
export function RadarChart({ dims }: RadarChartProps) {
  const g = radarGeometry(dims);
  return (
    <svg
      viewBox={`0 0 ${radarBox.width} ${radarBox.height}`}
      width="100%"
      height={200}
      role="img"
      aria-label="七维评分雷达图"
      style={{ display: 'block' }}
    >
      <polygon points={g.rings[0]} style={{ fill: 'none', stroke: 'var(--line)' }} strokeWidth={1} />
      <polygon points={g.rings[1]} style={{ fill: 'none', stroke: 'var(--line2)' }} strokeWidth={1} />
      <polygon points={g.rings[2]} style={{ fill: 'none', stroke: 'var(--line2)' }} strokeWidth={1} />
      {g.spokes.map((s, k) => (
        <line
          key={k}
          x1={g.centre.x}
          y1={g.centre.y}
          x2={s.x2}
          y2={s.y2}
          style={{ stroke: 'var(--line2)' }}
          strokeWidth={1}
        />
      ))}
      <polygon
        points={g.data}
        style={{ fill: 'var(--brand)', fillOpacity: 0.14, stroke: 'var(--brand)' }}
        strokeWidth={1.6}
      />
      {g.dots.map((d, k) => (
        <circle key={k} cx={d.cx} cy={d.cy} r={2.2} style={{ fill: 'var(--brand)' }} />
      ))}
      {g.labels.map((l, k) => (
        <text
          key={k}
          x={l.x}
          y={l.y}
          textAnchor={l.anchor}
          fontSize={11}
          fontFamily={labelFont}
          style={{ fill: 'var(--ink3)' }}
        >
          {l.text}
        </text>
      ))}
    </svg>
  );
}
