// Which events may raise a desktop notification, chosen under 设置 → 通知 and kept in local storage with the
// other preferences. Read when the event happens, so a change applies at once.
import { browserStore, readStored, writeStored, type KeyValueStore } from './keyValueStore';

export const notifyPrefsKey = 'inkwren.notify';

export interface NotifyPrefs {
  /** 检测完成提醒: a review or re-review of the service has finished. */
  reviewDone: boolean;
  /** 资产更新提醒: the asset service offers newer review assets than those installed. */
  assetUpdates: boolean;
}

export const defaultNotifyPrefs: NotifyPrefs = Object.freeze({ reviewDone: true, assetUpdates: true });

/** Each field is read on its own: a damaged one falls back to its default and the others are kept. */
export function parseNotifyPrefs(text: string | null): NotifyPrefs {
  let record: Record<string, unknown> = {};
  try {
    const parsed: unknown = text === null ? null : JSON.parse(text);
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed))
      record = parsed as Record<string, unknown>;
  } catch {
    // Unreadable: the defaults stand.
  }
  const flag = (key: keyof NotifyPrefs) =>
    typeof record[key] === 'boolean' ? (record[key] as boolean) : defaultNotifyPrefs[key];
  return { reviewDone: flag('reviewDone'), assetUpdates: flag('assetUpdates') };
}

export function loadNotifyPrefs(store: KeyValueStore | null = browserStore()): NotifyPrefs {
  return parseNotifyPrefs(readStored(store, notifyPrefsKey));
}

/** Whether it was stored; the running app follows the new choice either way. */
export function saveNotifyPrefs(prefs: NotifyPrefs, store: KeyValueStore | null = browserStore()): boolean {
  return writeStored(store, notifyPrefsKey, JSON.stringify(prefs));
}

/**
 * Whether a new count of available updates is worth a notification: only when it grows, so a sync that
 * finds the same updates again, or fewer after an install, says nothing.
 */
export function updatesWorthTelling(previous: number, count: number, prefs: NotifyPrefs): boolean {
  return prefs.assetUpdates && count > previous;
}
