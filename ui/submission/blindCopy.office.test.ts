import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { neutralMark } from './blindCopy';
import { bases, blindCopy, plantInto, plants, readBase } from './testing/plantedSuite';

const dir = mkdtempSync(join(tmpdir(), 'inkwren-blind-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** LibreOffice headless with a profile of its own, all files in one run. */
function convert(files: string[], to: string, outDir: string): void {
  mkdirSync(outDir, { recursive: true });
  execFileSync(
    'soffice',
    [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', to, '--outdir', outDir, ...files],
    { stdio: 'ignore', timeout: 300_000 },
  );
}

/**
 * The paragraphs' texts. LibreOffice's text export adds empty lines of its own around anchored shapes and
 * comments, which are no paragraph of the document.
 */
const lines = (text: string) =>
  text
    .replace(/^\uFEFF/, '')
    .split('\n')
    .filter((line) => line.trim() !== '');

describe('the blind-review copy in LibreOffice', () => {
  it('opens, and keeps every paragraph except the replaced names', { timeout: 600_000 }, async () => {
    const cases: { name: string; replaced: string[] }[] = [];
    mkdirSync(join(dir, 'planted'));
    mkdirSync(join(dir, 'copy'));
    for (const base of bases) {
      const clean = await blindCopy(readBase(base));
      for (const plant of plants) {
        const name = `${base.replace('.docx', '')}-${plant.id}`;
        const planted = await plantInto(clean, plant);
        writeFileSync(join(dir, 'planted', `${name}.docx`), planted);
        writeFileSync(join(dir, 'copy', `${name}.docx`), await blindCopy(planted));
        cases.push({ name, replaced: plant.replaced ?? [] });
      }
    }
    const files = (sub: string) => cases.map((c) => join(dir, sub, `${c.name}.docx`));
    convert(files('planted'), 'txt:Text (encoded):UTF8', join(dir, 'planted-txt'));
    convert(files('copy'), 'txt:Text (encoded):UTF8', join(dir, 'copy-txt'));
    for (const c of cases) {
      const copied = join(dir, 'copy-txt', `${c.name}.txt`);
      expect(existsSync(copied), `${c.name} opens`).toBe(true);
      let expected = readFileSync(join(dir, 'planted-txt', `${c.name}.txt`), 'utf8');
      for (const text of c.replaced) expected = expected.split(text).join(neutralMark);
      expect(lines(readFileSync(copied, 'utf8')), c.name).toEqual(lines(expected));
    }
  });
});
