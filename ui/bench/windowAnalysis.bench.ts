/**
 * The analysis in the app window's own engine (WebKitGTK): packages are dropped on the new-review page of
 * the real window (the host's window probe, under Xvfb), and the page reports how long each took from the
 * file's bytes in hand to the result on the page, worker transfer included (its User Timing measure), and with
 * reading the file (the time the page shows); the bomb is dropped first, and the web
 * process's peak resident memory above where it stood is read from /proc. Then the formatting digest's share:
 * the same theses analysed by one warm worker of the interface script, with the digest and without it (a
 * request option the app never sends), taking turns. Prints the figures; asserts nothing. Needs the build
 * (scripts/build.sh), xvfb-run and dbus-run-session.
 *
 *   npx vitest run --config bench/vitest.config.ts bench/windowAnalysis.bench.ts
 */
import { it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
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

interface Timed {
  ms: number;
  ok: boolean;
  digest: boolean;
}

it('prints the analysis time with and without the formatting digest in the app window', () => {
  if (!probeBuilt()) {
    console.log(`no window probe at ${windowProbe}: build first`);
    return;
  }
  const folder = mkdtempSync(join(tmpdir(), 'window-digest-'));
  try {
    writeFileSync(join(folder, 'thesis-150k.docx'), thesisPackage(150_000, 300).bytes);
    writeFileSync(join(folder, 'thesis-600k.docx'), thesisPackage(600_000, 1200).bytes);
    const load = loadavg()[0].toFixed(2);
    const seen = runWindowProbe(['digest-figures', folder, process.env.DIGEST_RUNS ?? '10'], join(folder, 'profile'));
    if (seen.get('done') !== '1') {
      console.log(`the probe did not finish: ${[...seen].map(([k, v]) => `${k}=${v.slice(0, 200)}`).join(' ')}`);
      return;
    }
    console.log(`load average ${load} → ${loadavg()[0].toFixed(2)}`);
    for (const key of ['thesis-150k', 'thesis-600k']) {
      const { on, off } = JSON.parse(seen.get(`digest:${key}`) ?? '{"on":[],"off":[]}') as {
        on: Timed[];
        off: Timed[];
      };
      // The first of each kind warms what the warming left cold.
      const withDigest = median(on.slice(1).map((r) => r.ms));
      const without = median(off.slice(1).map((r) => r.ms));
      const digests = `${on.filter((r) => r.digest).length}/${on.length} with, ${off.filter((r) => r.digest).length}/${off.length} without`;
      console.log(
        `${key}: bytes → result on the page with the digest ${withDigest} ms, without ${without} ms: ` +
          `×${(withDigest / without).toFixed(2)} (${digests} carried a digest); ` +
          `with: ${on.map((r) => r.ms).join(', ')}; without: ${off.map((r) => r.ms).join(', ')}`,
      );
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
