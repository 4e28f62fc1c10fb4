// The names that identify the author, entered once in settings and kept in local storage with the other
// preferences. The check looks for them in the whole package; they never leave the machine.
import { browserStore, readStored, writeStored, type KeyValueStore } from '../records/keyValueStore';

export const identityKey = 'inkwren.identity';

export interface Identity {
  name: string;
  studentNumber: string;
  supervisor: string;
  school: string;
}

export const emptyIdentity: Identity = { name: '', studentNumber: '', supervisor: '', school: '' };

export const identityLabels: Record<keyof Identity, string> = {
  name: '姓名',
  studentNumber: '学号',
  supervisor: '导师',
  school: '学校',
};

export function loadIdentity(store: KeyValueStore | null = browserStore()): Identity {
  const stored = readStored(store, identityKey);
  if (!stored) return emptyIdentity;
  try {
    const raw: unknown = JSON.parse(stored);
    if (!raw || typeof raw !== 'object') return emptyIdentity;
    const record = raw as Record<string, unknown>;
    const text = (key: keyof Identity) => (typeof record[key] === 'string' ? (record[key] as string) : '');
    return {
      name: text('name'),
      studentNumber: text('studentNumber'),
      supervisor: text('supervisor'),
      school: text('school'),
    };
  } catch {
    return emptyIdentity;
  }
}

/** Whether it was stored; the check uses what the user typed for this run either way. */
export function saveIdentity(identity: Identity, store: KeyValueStore | null = browserStore()): boolean {
  return writeStored(store, identityKey, JSON.stringify(identity));
}

/**
 * The texts to look for: each entered value trimmed, and for a name written with spaces between its
 * characters ("张 三") also without them. A single character would match everywhere, so it is left out.
 */
export function identityTerms(identity: Identity): { label: string; text: string }[] {
  const terms: { label: string; text: string }[] = [];
  for (const key of Object.keys(identityLabels) as (keyof Identity)[]) {
    const text = identity[key].replace(/\s+/g, ' ').trim();
    if ([...text].length < 2) continue;
    terms.push({ label: identityLabels[key], text });
    const joined = text.replace(/ /g, '');
    if (joined !== text && /[\u4E00-\u9FFF]/.test(joined)) terms.push({ label: identityLabels[key], text: joined });
  }
  return terms;
}
