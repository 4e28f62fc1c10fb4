/**
 * The two persisted asset records (service settings, installed versions) in the web engine's
 * local storage, plus the token in the secret store. Reads fall back to the defaults and writes
 * fail silently: a broken storage must never stop the asset center.
 */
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

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Local storage when the engine offers it; merely touching it may throw when disabled. */
export function browserStorage(): KeyValueStorage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch (error) {
    void error;
    return undefined;
  }
}

function readText(storage: KeyValueStorage | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch (error) {
    void error;
    return null;
  }
}

function writeText(storage: KeyValueStorage | undefined, key: string, value: string): void {
  try {
    storage?.setItem(key, value);
  } catch (error) {
    // Full or disabled storage: the value stays in memory for this run.
    void error;
  }
}

/** The settings as stored, with a clear-text token left by older versions still honoured. */
export function loadServerRecord(storage = browserStorage()): ServerConfig {
  return readServerRecord(readText(storage, serverKey));
}

/**
 * The settings with the token from the secret store. A clear-text token from an older record is
 * used only while the secret store holds none.
 */
export async function loadServerConfig(secrets: SecretStore, storage = browserStorage()): Promise<ServerConfig> {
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
  storage = browserStorage(),
): Promise<void> {
  await secrets.write(cfg.token);
  writeText(storage, serverKey, serverRecordText(cfg));
}

export function loadInstalledVersions(storage = browserStorage()): InstalledVersions {
  return readInstalledRecord(readText(storage, installedKey));
}

/**
 * Read, set and write in one synchronous step, so installations finishing one after another each
 * see the other's entry. The new map is returned even when it could not be written.
 */
export function recordInstalledVersion(id: string, version: string, storage = browserStorage()): InstalledVersions {
  const next = { ...loadInstalledVersions(storage), [id]: version };
  writeText(storage, installedKey, JSON.stringify(next));
  return next;
}

/** Several entries in one read-modify-write: what the review service says it holds. */
export function recordInstalledVersions(
  entries: Readonly<Record<string, string>>,
  storage = browserStorage(),
): InstalledVersions {
  const current = loadInstalledVersions(storage);
  if (Object.entries(entries).every(([id, version]) => current[id] === version)) return current;
  const next = { ...current, ...entries };
  writeText(storage, installedKey, JSON.stringify(next));
  return next;
}
