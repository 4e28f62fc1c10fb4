import { severityLegends } from '../records';
import { dimensionLook, progressNote, verdictBadge, type DetailFacts } from './detailModel';
import { DistributionRing } from './DistributionRing';
import { signed } from './paperModel';
import { RadarChart } from './RadarChart';
import { ServiceNotices } from './ServiceFindings';
import { serviceBand } from './serviceFindings';
import {
  checksLine,
  conformanceVerdict,
  dimensionFigure,
  isAssessed,
  isUnscored,
  scopeLine,
  scoreFigure,
  scoreLabel,
  scoredDims,
  unscoredVerdict,
} from './scoreScope';
import { stagger } from './stagger';

/** The score, its change, the seven dimensions and the spread of open issues; a dimension leads to its issues. */
export function OverviewTab({
  facts,
  onDimension,
}: {
  facts: DetailFacts;
  onDimension: (name: string, value: number) => void;
}) {
  const { current, previous } = facts;
  const band = serviceBand(current);
  const base = verdictBadge(facts);
  const badge = isUnscored(current)
    ? { className: 'badge', text: unscoredVerdict }
    : band
      ? { ...base, text: conformanceVerdict(band) }
      : base;
  const radarDims = scoredDims(current.dims);
  const openTotal = facts.open.length;
  return (
    <>
      <div className="score-card">
        <div className="score">
          <div className="big">{scoreFigure(current)}</div>
          <div className="of">规范性评分 · 满分 100</div>
        </div>
        <div className="sep" />
        <div className="meta">
          <div>
            <span className={badge.className}>{badge.text}</span>
          </div>
          <div className="scope-line">{scopeLine(current)}</div>
          <div>
            P0 <b>{facts.openBySev.P0}</b> 条 · P1 <b>{facts.openBySev.P1}</b> 条 · P2 <b>{facts.openBySev.P2}</b> 条
          </div>
          <div>
            本版 <b>{facts.issues.length}</b> 条 · 已改 <b>{facts.fixedCount}</b> 条
            {facts.previousFixed > 0 && (
              <>
                {' '}
                · 上一版解决 <b>{facts.previousFixed}</b> 条
              </>
            )}
          </div>
        </div>
        <div className="delta">
          <div>较上一版</div>
          {facts.change === undefined ? (
            <div className="fig">—</div>
          ) : (
            <div className="fig" style={{ color: facts.change >= 0 ? 'var(--up)' : 'var(--down)' }}>
              {signed(facts.change)}
            </div>
          )}
          <div className="prev">{previous ? `v${previous.v} · ${scoreLabel(previous)}` : '首次评审'}</div>
        </div>
      </div>

      <div className="res-grid">
        <div className="res-card">
          <h4>七维规范性评分</h4>
          {radarDims.length >= 3 ? (
            <RadarChart dims={radarDims} />
          ) : (
            <p className="radar-none">可评估的维度不足三个，不绘制雷达图。</p>
          )}
        </div>
        <div className="res-card">
          <h4>问题分布</h4>
          <DistributionRing
            total={Math.max(1, openTotal)}
            centerLabel={openTotal}
            items={[
              { label: severityLegends.P0, value: facts.openBySev.P0, color: '#D92D20' },
              { label: severityLegends.P1, value: facts.openBySev.P1, color: '#F79009' },
              { label: severityLegends.P2, value: facts.openBySev.P2, color: '#98A2B3' },
            ]}
          />
          <div className="progress">
            <div className="progress-h">
              <span>修改进度</span>
              <span>
                {facts.fixedCount} / {facts.issues.length}
              </span>
            </div>
            <div
              className="progress-bar"
              role="progressbar"
              aria-label="修改进度"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={facts.progressPct}
            >
              <i style={{ width: `${facts.progressPct}%` }} />
            </div>
            <div className="progress-note">{progressNote(facts)}</div>
          </div>
        </div>
      </div>

      <ServiceNotices version={current} />

      <div className="dims">
        {current.dims.map((dim, index) => {
          const assessed = isAssessed(dim);
          const look = dimensionLook(assessed ? dim.value : 20);
          const checks = checksLine(dim);
          return (
            <button
              key={`${dim.name}-${index}`}
              type="button"
              className={`dim stagger${look.low ? ' low' : ''}${assessed ? '' : ' unassessed'}`}
              style={stagger(index)}
              title={checks || undefined}
              // An unassessed dimension is not a weak one: it must not narrow the list to P0.
              onClick={() => onDimension(dim.name, assessed ? dim.value : 20)}
            >
              <span className="dn">{dim.name}</span>
              <span className="dv" style={{ color: assessed ? look.color : 'var(--muted, #98A2B3)' }}>
                {dimensionFigure(dim)}
              </span>
              {assessed && <span className="dm">/ 20</span>}
              {checks && <span className="dc">{checks}</span>}
            </button>
          );
        })}
      </div>
    </>
  );
}
