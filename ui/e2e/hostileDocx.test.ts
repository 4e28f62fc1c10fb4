/**
 * Hostile packages through the real new-review page: each ends in exactly one message, or in a normal result
 * where the input is valid after all, while the page keeps drawing. Prints, per case, the longest gap between
 * frames on the page and how far the renderer's memory rose; asserts no timing.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rawZip } from '../intake/testing/docxBuilder';
import { hostileCases as cases } from './hostileCases';
import { startSession, type AppSession } from './harness';
import { IntakePage } from './newReviewPage';
import { watchFrames } from './frameGaps';

let session: AppSession;
let folder: string;
beforeAll(async () => {
  session = await startSession();
  folder = mkdtempSync(join(tmpdir(), 'hostile-docx-'));
});
afterAll(async () => {
  await session?.close();
  rmSync(folder, { recursive: true, force: true });
});

/** Every process started below this one, by its parent's id in /proc. */
function descendants(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const found: number[] = [];
  for (let queue = [root]; queue.length > 0;) {
    const next = children.get(queue.pop()!) ?? [];
    found.push(...next);
    queue.push(...next);
  }
  return found;
}

function renderers(): Set<number> {
  const pids = descendants(process.pid).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
  return new Set(pids);
}

/** Resident and peak resident memory of the processes, in KiB. */
function memory(pids: number[]): { rss: number; peak: number } {
  let rss = 0;
  let peak = 0;
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      rss += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      peak += Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] ?? 0);
    } catch {
      // The process has gone; it holds nothing any more.
    }
  }
  return { rss, peak };
}

describe('hostile packages on the new-review page', () => {
  it.each(cases)(
    '$label ends in one message or a normal result, the page drawing throughout',
    async ({ label, entries, message }) => {
      const bytes = rawZip(await entries());
      // Chosen from disk, as a user would: a file handed over as bytes is decoded on the page's own thread.
      const file = join(folder, 'hostile.docx');
      writeFileSync(file, bytes);
      const before = renderers();
      const { context, page } = await session.open({ viewport: { width: 1280, height: 900 } });
      await page.goto(session.server.url);
      const intake = new IntakePage(page);
      await intake.open();
      const ours = [...renderers()].filter((pid) => !before.has(pid));
      const settledMemory = memory(ours);
      const longestGap = await watchFrames(page);

      const started = Date.now();
      await intake.chooser.setInputFiles(file);
      await intake.settled();
      const elapsed = Date.now() - started;

      if (message === null) {
        expect(await intake.errorBox.count()).toBe(0);
        expect(await intake.zoneState()).toBe('analysed');
      } else {
        await expect(intake.errorBox.count()).resolves.toBe(1);
        expect(await intake.errorBox.innerText()).toBe(`解析失败\n${message}\n重新选择`);
      }
      const after = memory(ours);
      const gap = await longestGap();
      console.log(
        `${label.padEnd(38)} package ${(bytes.byteLength / 1024).toFixed(0).padStart(6)} KiB  ` +
          `settled in ${String(elapsed).padStart(5)} ms  longest frame gap ${gap.toFixed(0).padStart(4)} ms  ` +
          `renderer peak growth ${((after.peak - settledMemory.rss) / 1024).toFixed(0).padStart(4)} MiB ` +
          `(resident ${(settledMemory.rss / 1024).toFixed(0)} MiB before, peak ${(after.peak / 1024).toFixed(0)} MiB)`,
      );
      await context.close();
    },
    120_000,
  );
});
