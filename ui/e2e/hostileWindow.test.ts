/**
 * The hostile packages dropped on the new-review page of the app's own window (WebKitGTK, through the host's
 * window probe): each ends in exactly one message, or in a normal result where the input is valid after all.
 * Prints, per case, the longest gap between frames on the page and how far the web process's peak memory
 * rose above where it stood before the drop; asserts no timing.
 */
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rawZip } from '../intake/testing/docxBuilder';
import { hostileCases } from './hostileCases';
import { probeBuilt, runWindowProbe, windowProbe } from './windowProbe';

interface Drop {
  outcome: string;
  alerts: number;
  message: string;
  parsedMs: number | null;
  gapMs: number;
}

let folder: string;
let seen: Map<string, string>;
const sizes = new Map<string, number>();
const key = (index: number) => `case-${index}`;

beforeAll(async () => {
  expect(probeBuilt(), `no window probe at ${windowProbe}: build first`).toBe(true);
  folder = mkdtempSync(join(tmpdir(), 'hostile-window-'));
  for (const [index, { entries }] of hostileCases.entries()) {
    const bytes = rawZip(await entries());
    sizes.set(key(index), bytes.byteLength);
    writeFileSync(join(folder, `${key(index)}.docx`), bytes);
  }
  seen = runWindowProbe(['drops', folder], join(folder, 'profile'));
  expect(seen.get('done'), 'the probe did not finish').toBe('1');
}, 300_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('hostile packages dropped on the new-review page of the app window', () => {
  it.each([...hostileCases.entries()])('%#: ends in one message or a normal result', (index, { label, message }) => {
    const drop = JSON.parse(seen.get(`drop:${key(index)}`) ?? 'null') as Drop;
    expect(drop.outcome).toBe('settled');
    if (message === null) {
      expect(drop.alerts).toBe(0);
      expect(drop.parsedMs).not.toBeNull();
    } else {
      expect(drop.alerts).toBe(1);
      expect(drop.message).toBe(`解析失败\n${message}\n重新选择`);
    }
    const growth = (Number(seen.get(`peak_kb:${key(index)}`)) - Number(seen.get(`rss_before_kb:${key(index)}`))) / 1024;
    console.log(
      `${label.padEnd(38)} package ${((sizes.get(key(index)) ?? 0) / 1024).toFixed(0).padStart(6)} KiB  ` +
        `longest frame gap ${String(drop.gapMs).padStart(4)} ms  web process peak growth ${growth.toFixed(0).padStart(4)} MiB`,
    );
  });
});
