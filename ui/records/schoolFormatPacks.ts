/**
 * Format packs the user made from a school's template: their ids and names, kept so that 学校格式规范
 * offers them beside the shipped regulations after a restart. The packs themselves live in the review
 * service's folder; this is only the list of names.
 */
import { browserStore, readStored, writeStored, type KeyValueStore } from './keyValueStore';

export const schoolFormatPacksKey = 'inkwren.schoolFormatPacks';

export interface SavedFormatPack {
  readonly id: string;
  readonly name: string;
}

function valid(raw: unknown): raw is SavedFormatPack {
  if (typeof raw !== 'object' || raw === null) return false;
  const p = raw as Record<string, unknown>;
  return typeof p.id === 'string' && /^[a-z0-9][a-z0-9-]*$/.test(p.id) && typeof p.name === 'string' && p.name !== '';
}

/** The saved packs; a damaged record reads as none. */
export function savedFormatPacks(store: KeyValueStore | null = browserStore()): SavedFormatPack[] {
  const text = readStored(store, schoolFormatPacksKey);
  if (text === null) return [];
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter(valid).map((p) => ({ id: p.id, name: p.name })) : [];
  } catch {
    return [];
  }
}

/** Adds a pack, or renames the one of that id; a name already taken by another id is left to the newer pack. */
export function rememberFormatPack(pack: SavedFormatPack, store: KeyValueStore | null = browserStore()): boolean {
  const others = savedFormatPacks(store).filter((p) => p.id !== pack.id && p.name !== pack.name);
  return writeStored(store, schoolFormatPacksKey, JSON.stringify([...others, { id: pack.id, name: pack.name }]));
}
