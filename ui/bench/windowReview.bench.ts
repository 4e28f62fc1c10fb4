/**
 * Drop → findings on screen in the app window's own engine: the probe starts the real window as the app
 * starts (its own review service, reached with its credential), and each thesis is dropped on the new-review
 * page, reviewed as soon as its analysis is on the page, and followed to the detail page. Prints the median of
 * the warm drops (the first of each size is counted apart) and its parts: the analysis, the step from the
 * start to the submission, the submission, the service with the waits for its answer, the result reaching the
 * page, and the drawing of the score card; then the issues tab's first row after a click on the tab. Asserts
 * nothing. Needs the build (scripts/build.sh), xvfb-run and dbus-run-session; run it in a network namespace
 * of its own.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/windowReview.bench.ts   (REVIEW_RUNS=n, default 6)
 */
import { it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { probeBuilt, runWindowProbe, windowProbe } from '../e2e/windowProbe';
import { thesisPackage } from './generatedThesis';

/** Milliseconds from the drop event, as the probe reports each run. */
interface ReviewRun {
  drop: string;
  bytesMs: number | null;
  analysed: number;
  clicked: number;
  submit: number | null;
  accepted: number | null;
  statuses: number[];
  result: number | null;
  shown: number | null;
  cardDom: number | null;
  cardPaint: number | null;
  rowsTab: number | null;
  rowsDom: number | null;
  rowsPaint: number | null;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The parts of one run; NaN where a step did not happen. */
function parts(run: ReviewRun) {
  const gap = (from: number | null, to: number | null) => (from === null || to === null ? NaN : to - from);
  return {
    total: run.cardPaint ?? NaN,
    analysis: run.analysed,
    start: gap(run.analysed, run.submit),
    submission: gap(run.submit, run.accepted),
    service: gap(run.accepted, run.result),
    toPage: gap(run.result, run.shown),
    drawing: gap(run.shown, run.cardPaint),
    rows: gap(run.rowsTab, run.rowsPaint),
    polls: run.statuses.length,
  };
}

it('prints the time from a drop to the findings painted in the app window', () => {
  if (!probeBuilt()) {
    console.log(`no window probe at ${windowProbe}: build first`);
    return;
  }
  const runs = Number(process.env.REVIEW_RUNS ?? 6);
  const folder = mkdtempSync(join(tmpdir(), 'window-review-'));
  try {
    writeFileSync(join(folder, 'thesis-150k.docx'), thesisPackage(150_000, 300).bytes);
    writeFileSync(join(folder, 'thesis-600k.docx'), thesisPackage(600_000, 1200).bytes);
    const load = loadavg()[0].toFixed(2);
    const seen = runWindowProbe(['review-figures', folder, String(runs)], join(folder, 'profile'));
    if (seen.get('done') !== '1') {
      console.log(`the probe did not finish: ${[...seen].map(([k, v]) => `${k}=${v.slice(0, 300)}`).join(' ')}`);
      return;
    }
    console.log(
      `review service health: ${seen.get('health')} pack(s); load average ${load} → ${loadavg()[0].toFixed(2)}`,
    );
    for (const key of ['thesis-150k', 'thesis-600k']) {
      const all = JSON.parse(seen.get(`review:${key}`) ?? '[]') as ReviewRun[];
      const warm = all.slice(1).map(parts);
      const m = (pick: (p: ReturnType<typeof parts>) => number) => Math.round(median(warm.map(pick)));
      const first = all.length ? parts(all[0]) : null;
      console.log(
        `${key}: drop → score card painted ${m((p) => p.total)} ms median of ${warm.length} warm drops ` +
          `(all ${all.map((r) => r.cardPaint).join(', ')}; first ${first?.total} ms). Parts (medians): ` +
          `analysis on the page ${m((p) => p.analysis)} ms (worker measure ${median(all.slice(1).map((r) => r.bytesMs ?? NaN))} ms), ` +
          `start → submission ${m((p) => p.start)} ms, submission ${m((p) => p.submission)} ms, ` +
          `service and its answer ${m((p) => p.service)} ms (${m((p) => p.polls)} status answers), ` +
          `result → store ${m((p) => p.toPage)} ms, drawing ${m((p) => p.drawing)} ms; ` +
          `issues tab → first row painted ${m((p) => p.rows)} ms`,
      );
      for (const run of all) console.log(`  ${key} run: ${JSON.stringify(run)}`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
