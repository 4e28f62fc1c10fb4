/**
 * Protected storage for the asset service token. Inside the app the host keeps it in the platform's
 * secret store behind a same-origin bridge; anywhere else (or when the bridge fails) it lives in
 * memory for this run only. Nothing here logs, and no message ever carries the token.
 */

export interface SecretStore {
  /** The stored token, or undefined when none is stored or none can be had. Never rejects. */
  read(): Promise<string | undefined>;
  /** Stores the token; an empty token removes it. Failures are silent. Never rejects. */
  write(token: string): Promise<void>;
}

export const secretBridgePath = '/_host/secret/asset-token';

export function createMemorySecretStore(): SecretStore {
  let token: string | undefined;
  return {
    read: () => Promise.resolve(token || undefined),
    write: (next) => {
      token = next;
      return Promise.resolve();
    },
  };
}

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/**
 * The host's bridge: GET 200 with the token or 404, PUT 204, DELETE 204, 503 without a secret
 * store. Whatever the bridge cannot keep is kept in memory, so a token entered during the run stays
 * usable even when it cannot be protected.
 */
export function createBridgeSecretStore(fetchFn: FetchLike, path = secretBridgePath): SecretStore {
  const memory = createMemorySecretStore();
  return {
    async read() {
      try {
        const response = await fetchFn(path, { method: 'GET', cache: 'no-store' });
        if (response.status === 200) return (await response.text()) || undefined;
        await response.body?.cancel();
      } catch (error) {
        // The bridge failing is an expected state (no secret service, session locked); fall through.
        void error;
      }
      return memory.read();
    },
    async write(token) {
      await memory.write(token);
      try {
        const response =
          token === ''
            ? await fetchFn(path, { method: 'DELETE' })
            : await fetchFn(path, {
                method: 'PUT',
                body: token,
                headers: { 'Content-Type': 'text/plain;charset=utf-8' },
              });
        await response.body?.cancel();
      } catch (error) {
        // Kept in memory above; saving a setting fails silently by design.
        void error;
      }
    },
  };
}

/** The store for this environment: the host bridge in the app window, memory elsewhere. */
export function createTokenStore(): SecretStore {
  const inApp = typeof location !== 'undefined' && location.protocol === 'app:';
  return inApp ? createBridgeSecretStore((input, init) => fetch(input, init)) : createMemorySecretStore();
}
