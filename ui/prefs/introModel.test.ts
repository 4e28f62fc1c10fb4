import { describe, expect, it } from 'vitest';
import { assemblyOf, type PackInUse } from './introModel';
import { contrastCards, disciplineTabs } from './introContent';

const pack = (kind: string, id: string, counts: Partial<PackInUse> = {}): PackInUse => ({
  kind,
  id,
  version: '1.0.0',
  name: `包 ${id}`,
  ...counts,
});

describe('assembly from the packs in use', () => {
  it('sums the rules and term groups the service counted, never a figure of its own', () => {
    const assembly = assemblyOf([
      pack('kb', 'kb-xw', { termGroups: 44 }),
      pack('skill', 'skill-xw-cssci', { rules: 13 }),
      pack('norm', 'norm-gbt7714', { rules: 7 }),
      pack('skill', 'type-survey', { rules: 1 }),
      pack('format', 'format-nxu'),
    ]);
    expect(assembly.rules).toBe('21');
    expect(assembly.termGroups).toBe('44');
    expect(assembly.cards.map((c) => [c.key, c.figure, c.unit])).toEqual([
      ['skill-xw-cssci', '13', '条规则'],
      ['type-survey', '1', '条规则'],
      ['norm-gbt7714', '7', '条规则'],
      ['kb-xw', '44', '组术语'],
      ['format-nxu', '', ''],
    ]);
  });

  it.each([
    ['counts an older service does not send', [pack('skill', 'a')], '0'],
    ['large counts with digit grouping', [pack('skill', 'a', { rules: 10790 })], '10,790'],
    ['no pack at all', [], '0'],
  ])('shows %s as the sum, not a stand-in', (_case, packs, rules) => {
    expect(assemblyOf(packs).rules).toBe(rules);
  });

  it('names an unknown kind by itself and puts it last', () => {
    const cards = assemblyOf([pack('template', 'tpl'), pack('kb', 'kb-sh', { termGroups: 5 })]).cards;
    expect(cards.map((c) => c.detail)).toEqual(['学科知识库 · kb-sh', 'template · tpl']);
  });
});

describe('contrast cards', () => {
  it('gives every discipline tab exactly two cards with all four texts', () => {
    for (const tab of disciplineTabs) {
      const cards = contrastCards[tab.key];
      expect(cards, tab.key).toHaveLength(2);
      for (const card of cards) expect(Object.values(card).every((text) => text.length > 0)).toBe(true);
    }
  });
});
