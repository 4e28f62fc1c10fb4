import { ringBox, ringCentre, ringRadius, ringSegments, type RingItem } from './chartModel';

export interface DistributionRingProps {
  /** What the arcs are measured against; greater than 0. */
  total: number;
  items: readonly RingItem[];
  size?: number;
  /** The figure in the middle; `total` when absent. */
  centerLabel?: number | string;
}

const rotate = `rotate(-90 ${ringCentre} ${ringCentre})`;

/** A ring of arcs, one per item, followed by its legend. */
export function DistributionRing({ total, items, size = 84, centerLabel }: DistributionRingProps) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 14 }}>
      <svg
        viewBox={`0 0 ${ringBox.width} ${ringBox.height}`}
        width={size}
        height={size}
        role="img"
        aria-label="分布环图"
        style={{ flexShrink: 0 }}
      >
        <circle
          cx={ringCentre}
          cy={ringCentre}
          r={ringRadius}
          strokeWidth={14}
          style={{ fill: 'none', stroke: 'var(--line2)' }}
        />
        {ringSegments(items, total).map((s, k) => (
          <circle
            key={k}
            cx={ringCentre}
            cy={ringCentre}
            r={ringRadius}
            strokeWidth={14}
            strokeDasharray={s.dashArray}
            strokeDashoffset={s.dashOffset}
            transform={rotate}
            style={{ fill: 'none', stroke: s.color }}
          />
        ))}
        <text
          x={ringCentre}
          y={49}
          textAnchor="middle"
          fontSize={17}
          fontWeight={600}
          fontFamily="Inter,sans-serif"
          style={{ fill: 'var(--ink)' }}
        >
          {centerLabel ?? total}
        </text>
      </svg>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 6, fontSize: 12, color: 'var(--ink2)' }}>
        {items.map((item) => (
          <div key={item.label} style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <span style={{ width: 7, height: 7, borderRadius: 2, background: item.color, flexShrink: 0 }} />
            <span>
              {item.label} · {item.value}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
}
