import { describe, expect, it } from 'vitest';
import { checkSubmission, findingKindNames } from './submissionCheck';
import { bases, blindCopy, check, plantInto, plants, readBase } from './testing/plantedSuite';
import { plantedIdentity } from './testing/plants';

const kinds = (result: { findings: { kind: string }[] }) => [...new Set(result.findings.map((f) => f.kind))].sort();

describe('the planted leaks', () => {
  it(
    'are each found, once cleaned bases show nothing, and the copy removes what it says',
    { timeout: 120_000 },
    async () => {
      const rows: string[] = [];
      let found = 0;
      let total = 0;
      for (const base of bases) {
        const clean = await blindCopy(readBase(base));
        expect((await check(clean)).findings, `${base} once cleaned`).toEqual([]);
        for (const plant of plants) {
          const planted = await plantInto(clean, plant);
          const result = await check(planted);
          const got = kinds(result);
          const ok = JSON.stringify(got) === JSON.stringify([...plant.expect].sort());
          total++;
          if (ok) found++;
          const after = await check(await blindCopy(planted));
          const left = kinds(after);
          rows.push(
            `| ${base} | ${plant.label} | ${plant.expect.map((k) => findingKindNames[k]).join('、')} | ${ok ? '✓' : `✗ ${got.join(',')}`} | ${plant.cleaned ? (left.length ? `✗ 剩 ${left.join(',')}` : '清除') : left.join(',') === got.join(',') ? '保留并报告' : `✗ ${left.join(',')}`} |`,
          );
          expect(got, `${base}: ${plant.label}`).toEqual([...plant.expect].sort());
          if (plant.cleaned) expect(after.findings, `${base}: ${plant.label} in the copy`).toEqual([]);
          else expect(left, `${base}: ${plant.label} kept`).toEqual(got);
        }
      }
      console.log(
        [
          '| 基础文档 | 埋入 | 应报 | 检出 | 盲审版 |',
          '|---|---|---|---|---|',
          ...rows,
          `检出 ${found} / ${total}`,
        ].join('\n'),
      );
    },
  );
});

describe('the check', () => {
  it('refuses what is not a package with one message, never a throw', async () => {
    for (const bytes of [new Uint8Array(0), new TextEncoder().encode('not a zip at all')]) {
      const outcome = await checkSubmission(bytes, plantedIdentity);
      expect(outcome.ok).toBe(false);
    }
  });
});
