/**
 * The two persisted asset records (service settings, installed versions) in the web engine's
 * local storage, plus the token in the secret store. Reads fall back to the defaults and writes
 * fail silently: a broken storage must never stop the asset center.
 */
import { browserStore, readStored, writeStored, type KeyValueStore } from '../records/keyValueStore';
import type { SecretStore } from './secrets';
import {
  installedKey,
  readInstalledRecord,
  readServerRecord,
  serverKey,
  serverRecordText,
  type InstalledVersions,
  type ServerConfig,
} from './versions';

/** The settings as stored, with a clear-text token left by older versions still honoured. */
export function loadServerRecord(storage: KeyValueStore | null = browserStore()): ServerConfig {
  return readServerRecord(readStored(storage, serverKey));
}

/**
 * The settings with the token from the secret store. A clear-text token from an older record is
 * used only while the secret store holds none.
 */
export async function loadServerConfig(
  secrets: SecretStore,
  storage: KeyValueStore | null = browserStore(),
): Promise<ServerConfig> {
  const record = loadServerRecord(storage);
  const token = await secrets.read();
  return token ? { ...record, token } : record;
}

/**
 * The token goes to the secret store first; only then is the record rewritten without it, so a
 * clear-text token from an older version leaves local storage at the first save.
 */
export async function saveServerConfig(
  cfg: ServerConfig,
  secrets: SecretStore,
  storage: KeyValueStore | null = browserStore(),
): Promise<void> {
  await secrets.write(cfg.token);
  writeStored(storage, serverKey, serverRecordText(cfg));
}

export function loadInstalledVersions(storage: KeyValueStore | null = browserStore()): InstalledVersions {
  return readInstalledRecord(readStored(storage, installedKey));
}

/**
 * Read, set and write in one synchronous step, so installations finishing one after another each
 * see the other's entry. The new map is returned even when it could not be written.
 */
export function recordInstalledVersion(
  id: string,
  version: string,
  storage: KeyValueStore | null = browserStore(),
): InstalledVersions {
  const next = { ...loadInstalledVersions(storage), [id]: version };
  writeStored(storage, installedKey, JSON.stringify(next));
  return next;
}

/** Several entries in one read-modify-write: what the review service says it holds. */
export function recordInstalledVersions(
  entries: Readonly<Record<string, string>>,
  storage: KeyValueStore | null = browserStore(),
): InstalledVersions {
  const current = loadInstalledVersions(storage);
  if (Object.entries(entries).every(([id, version]) => current[id] === version)) return current;
  const next = { ...current, ...entries };
  writeStored(storage, installedKey, JSON.stringify(next));
  return next;
}
