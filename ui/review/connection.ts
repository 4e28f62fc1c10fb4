/**
 * Where the review service is and the credential it asks for. The desktop host starts the
 * service with a credential of its own making and hands both to its page through the bridge
 * (never in a URL, a file or local storage); the page sends the credential with every request.
 * A page with no host behind it (a plain browser) reaches the fixed address without one.
 */
import type { Result } from '../records';
import { fail, succeed, unreachable, type Failure } from './outcome';

/** The service's fixed address, when no host names another. */
export const reviewServiceUrl = 'http://127.0.0.1:8788';

/** The bridge route that names the review service (the host answers only its own page). */
export const hostServicePath = '/_host/review-service';

export const notReadyMessage = '本机评审服务尚未就绪';

export interface ServiceConnection {
  /** "http://127.0.0.1:PORT" */
  readonly url: string;
  /** Sent as "Authorization: Bearer …"; null when none was handed over. */
  readonly token: string | null;
}

export type ConnectService = () => Promise<Result<ServiceConnection, Failure>>;

export const fixedConnection: ServiceConnection = { url: reviewServiceUrl, token: null };

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

const loopbackUrl = /^http:\/\/127\.0\.0\.1:\d{1,5}$/;

function readBody(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  } catch (error) {
    void error;
    return {};
  }
}

/**
 * Asks the host where its review service is. A host that has none yet (starting, or given up
 * on) is an unreachable service, never a reason to try the fixed port, which another user's
 * service may hold. An answer that is not the host's (a page served without it) means the
 * fixed address.
 */
export async function readHostConnection(fetchFn: FetchLike): Promise<Result<ServiceConnection, Failure>> {
  let response: Response;
  try {
    response = await fetchFn(hostServicePath, { method: 'GET', cache: 'no-store' });
  } catch (error) {
    void error;
    return succeed(fixedConnection);
  }
  if (!(response.headers.get('Content-Type') ?? '').includes('application/json')) return succeed(fixedConnection);
  const body = readBody(await response.text().catch(() => ''));
  if (!response.ok) {
    const message = typeof body.message === 'string' && body.message !== '' ? body.message : notReadyMessage;
    return unreachable(message);
  }
  if (typeof body.url !== 'string' || !loopbackUrl.test(body.url) || typeof body.token !== 'string' || !body.token) {
    return fail('评审服务地址无效');
  }
  return succeed({ url: body.url, token: body.token });
}

/** The request header carrying the connection's credential, when it has one. */
export function authorization(connection: ServiceConnection): Record<string, string> {
  return connection.token ? { Authorization: `Bearer ${connection.token}` } : {};
}
