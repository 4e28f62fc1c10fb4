import { describe, expect, it } from 'vitest';
import {
  defaultNotifyPrefs,
  loadNotifyPrefs,
  parseNotifyPrefs,
  saveNotifyPrefs,
  updatesWorthTelling,
} from './notifyPrefs';
import type { KeyValueStore } from './keyValueStore';

function memoryStore(): KeyValueStore {
  const values = new Map<string, string>();
  return {
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
  };
}

describe('notification preferences', () => {
  it.each([
    ['nothing stored', null, defaultNotifyPrefs],
    ['not JSON', '{oops', defaultNotifyPrefs],
    ['an array', '[false]', defaultNotifyPrefs],
    ['one field off', '{"reviewDone":false}', { reviewDone: false, assetUpdates: true }],
    [
      'a damaged field keeps the other',
      '{"reviewDone":"no","assetUpdates":false}',
      { reviewDone: true, assetUpdates: false },
    ],
  ])('reads %s', (_name, text, expected) => {
    expect(parseNotifyPrefs(text)).toEqual(expected);
  });

  it('keeps a choice across loads', () => {
    const store = memoryStore();
    expect(saveNotifyPrefs({ reviewDone: false, assetUpdates: true }, store)).toBe(true);
    expect(loadNotifyPrefs(store)).toEqual({ reviewDone: false, assetUpdates: true });
  });

  it.each([
    [0, 2, true, true],
    [2, 2, true, false],
    [3, 1, true, false],
    [0, 2, false, false],
  ])('updates %i → %i with the switch %s: tell %s', (previous, count, on, tell) => {
    expect(updatesWorthTelling(previous, count, { reviewDone: true, assetUpdates: on })).toBe(tell);
  });
});
