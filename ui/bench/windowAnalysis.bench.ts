/**
 * The analysis in the app window's own engine (WebKitGTK): packages are dropped on the new-review page of
 * the real window (the host's window probe, under Xvfb), and the page reports how long each took from the
 * file's bytes in hand to the result on the page, worker transfer included (its User Timing measure), and with
 * reading the file (the time the page shows); the bomb is dropped first, and the web
 * process's peak resident memory above where it stood is read from /proc. Prints the figures; asserts
 * nothing. Needs the build (scripts/build.sh), xvfb-run and dbus-run-session.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/windowAnalysis.bench.ts
 */
import { it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { para, rawZip, repeatedEntry, W } from '../intake/testing/docxBuilder';
import { probeBuilt, runWindowProbe, windowProbe } from '../e2e/windowProbe';
import { thesisPackage } from './generatedThesis';

interface Drop {
  outcome: string;
  alerts: number;
  message: string;
  parsedMs: number | null;
  bytesMs: number | null;
  gapMs: number;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('prints the analysis time and the bomb memory in the app window', async () => {
  if (!probeBuilt()) {
    console.log(`no window probe at ${windowProbe}: build first`);
    return;
  }
  const folder = mkdtempSync(join(tmpdir(), 'window-analysis-'));
  try {
    const bomb = await repeatedEntry(
      `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>`,
      para('这是一个普通的正文段落，内容平平无奇，只为把文档撑大。'),
      '</w:body></w:document>',
      60 * 1024 * 1024,
    );
    writeFileSync(join(folder, 'bomb.docx'), rawZip([bomb]));
    writeFileSync(join(folder, 'thesis-150k.docx'), thesisPackage(150_000, 300).bytes);
    writeFileSync(join(folder, 'thesis-600k.docx'), thesisPackage(600_000, 1200).bytes);
    const seen = runWindowProbe(['analysis-figures', folder], join(folder, 'profile'));
    if (seen.get('done') !== '1') {
      console.log(`the probe did not finish: ${[...seen].map(([k, v]) => `${k}=${v.slice(0, 200)}`).join(' ')}`);
      return;
    }
    const bombDrop = JSON.parse(seen.get('bomb') ?? 'null') as Drop;
    const mib = (key: string) => Number(seen.get(key)) / 1024;
    console.log(
      `60 MiB bomb: ${bombDrop.alerts} message(s) "${bombDrop.message.replace(/\n/g, ' / ')}", ` +
        `longest frame gap ${bombDrop.gapMs} ms; web process resident ${mib('web_rss_before_kb').toFixed(0)} MiB before, ` +
        `peak ${mib('web_peak_kb').toFixed(0)} MiB: growth ${(mib('web_peak_kb') - mib('web_rss_before_kb')).toFixed(0)} MiB ` +
        `(${seen.get('web_processes')} web process)`,
    );
    for (const key of ['thesis-150k', 'thesis-600k']) {
      const runs = JSON.parse(seen.get(key) ?? '[]') as Drop[];
      const times = runs.map((r) => r.bytesMs ?? NaN);
      const whole = runs.map((r) => r.parsedMs ?? NaN);
      console.log(
        `${key}: bytes to result on the page ${median(times.slice(1))} ms median of ${times.length - 1} warm runs ` +
          `(first ${times[0]} ms; all ${times.join(', ')}); with reading the file ${median(whole.slice(1))} ms ` +
          `(first ${whole[0]} ms); longest frame gap ${Math.max(...runs.map((r) => r.gapMs))} ms`,
      );
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
