import { describe, expect, it } from 'vitest';
import { formatPackOptions, noFormatCheck } from './options';
import {
  factoryDefaults,
  loadReviewDefaults,
  offeredFormatPack,
  parseReviewDefaults,
  reviewDefaultsKey,
  saveReviewDefaults,
} from './reviewDefaults';

const chosen = { target: '硕士', disc: '社会学', formatPack: 'format-nxu', norm: 'GB/T 7714-2025', autoReport: false };

describe('reading the stored review defaults', () => {
  it.each<[string, string | null, object]>([
    ['nothing stored', null, factoryDefaults],
    ['text that is not JSON', '{target', factoryDefaults],
    ['a JSON list', '["硕士"]', factoryDefaults],
    ['JSON null', 'null', factoryDefaults],
    ['every field chosen', JSON.stringify(chosen), chosen],
    [
      'a target level no longer offered keeps the other fields',
      JSON.stringify({ ...chosen, target: '核心' }),
      {
        ...chosen,
        target: factoryDefaults.target,
      },
    ],
    [
      'a discipline in another spelling',
      JSON.stringify({ ...chosen, disc: ' 社会学' }),
      {
        ...chosen,
        disc: factoryDefaults.disc,
      },
    ],
    [
      'fields of the wrong kind',
      JSON.stringify({ ...chosen, norm: 7714, autoReport: 'no', formatPack: 3 }),
      {
        ...chosen,
        norm: factoryDefaults.norm,
        autoReport: true,
        formatPack: null,
      },
    ],
    [
      'an empty pack id reads as no format check',
      JSON.stringify({ ...chosen, formatPack: '' }),
      {
        ...chosen,
        formatPack: null,
      },
    ],
    [
      'a pack id nobody offers is kept for the list of packs to judge',
      JSON.stringify({ ...chosen, formatPack: 'format-gone' }),
      {
        ...chosen,
        formatPack: 'format-gone',
      },
    ],
  ])('%s', (_, text, expected) => {
    expect(parseReviewDefaults(text)).toEqual(expected);
  });

  it('gives the factory defaults, and stores nothing, when the store cannot be reached', () => {
    const broken = {
      getItem: () => {
        throw new Error('locked');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(loadReviewDefaults(broken)).toEqual(factoryDefaults);
    expect(saveReviewDefaults(chosen, broken)).toBe(false);
  });

  it('reads back what it stored under its own key', () => {
    const map = new Map<string, string>();
    const store = { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
    expect(saveReviewDefaults(chosen, store)).toBe(true);
    expect([...map.keys()]).toEqual([reviewDefaultsKey]);
    expect(loadReviewDefaults(store)).toEqual(chosen);
  });
});

describe('the default school format pack among the packs in use', () => {
  const userPack = { name: '某某大学硕士学位论文格式（2024）', id: 'format-user-abc' };
  it.each<[string, string | null, readonly { name: string; id?: string }[], string, boolean]>([
    ['no format check', null, formatPackOptions, noFormatCheck, false],
    ['a shipped pack', 'format-nxu', formatPackOptions, '宁夏大学学位论文格式', false],
    ['a pack the user made, still installed', userPack.id, [...formatPackOptions, userPack], userPack.name, false],
    ['a pack removed since', userPack.id, formatPackOptions, noFormatCheck, true],
    ['a list without the no-check entry still falls back to it', 'format-gone', [userPack], noFormatCheck, true],
  ])('%s', (_, id, packs, name, missing) => {
    const offered = offeredFormatPack({ formatPack: id }, packs);
    expect(offered.option.name).toBe(name);
    expect(offered.missing).toBe(missing);
  });
});
