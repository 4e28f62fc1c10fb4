import { useState, type ReactNode } from 'react';
import { disciplineOptions, formatPackChoices, referenceFormatOptions, targetLevelOptions } from '../records';
import type { FormatPackOption } from '../records';
import {
  loadReviewDefaults,
  offeredFormatPack,
  saveReviewDefaults,
  type ReviewDefaults,
} from '../records/reviewDefaults';

/**
 * The choices every new review starts from. Each change is stored at once; the new-review page reads them
 * when it next opens.
 */
export function ReviewDefaultsFields(props: {
  onToast: (text: string) => void;
  /** The school format packs in use, as the new-review page offers them. */
  formatPacks?: readonly FormatPackOption[];
}) {
  const packs = props.formatPacks ?? formatPackChoices();
  const [defaults, setDefaults] = useState(() => loadReviewDefaults());
  const change = (next: ReviewDefaults, told: string) => {
    setDefaults(next);
    saveReviewDefaults(next);
    props.onToast(told);
  };
  const pack = offeredFormatPack(defaults, packs);
  const choose = (label: string, options: readonly string[], value: string, set: (v: string) => ReviewDefaults) => (
    <Row label={label}>
      <select
        className="sel set-sel"
        aria-label={label}
        value={value}
        onChange={(e) => change(set(e.target.value), `${label}：${e.target.value}`)}
      >
        {options.map((o) => (
          <option key={o}>{o}</option>
        ))}
      </select>
    </Row>
  );
  return (
    <>
      {choose('默认目标层级', targetLevelOptions, defaults.target, (target) => ({ ...defaults, target }))}
      {choose('默认学科', disciplineOptions, defaults.disc, (disc) => ({ ...defaults, disc }))}
      {choose(
        '学校格式规范',
        packs.map((p) => p.name),
        pack.option.name,
        (name) => ({ ...defaults, formatPack: packs.find((p) => p.name === name)?.id ?? null }),
      )}
      {pack.missing && (
        <p className="set-note set-missing" role="note">
          之前选的格式规范已不在使用中，新建评审时按「{pack.option.name}」处理；可重新选择。
        </p>
      )}
      {choose('默认参考文献格式', referenceFormatOptions, defaults.norm, (norm) => ({ ...defaults, norm }))}
      <Row label="检测完成后自动下载报告">
        <button
          type="button"
          role="switch"
          aria-label="检测完成后自动下载报告"
          aria-checked={defaults.autoReport}
          className={defaults.autoReport ? 'switch on' : 'switch'}
          onClick={() => {
            const autoReport = !defaults.autoReport;
            change(
              { ...defaults, autoReport },
              autoReport ? '评审服务完成评审后，检测报告将自动保存到下载文件夹' : '已关闭自动下载报告',
            );
          }}
        />
      </Row>
    </>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="set-row">
      <span className="sl">{label}</span>
      <span className="set-ctl">{children}</span>
    </div>
  );
}
