/**
 * Messages from the host: files the user opened with the app, a review service that could not be
 * started, and a web address the system could not open. Messages that came before the page listened wait at the inbox address; later ones arrive as
 * events. Outside the host (a browser) the inbox holds nothing the page can read, and no events come.
 */
import type { HostDroppedFile } from '../intake/fileSources';

export const HOST_MESSAGE_EVENT = 'inkwren:host';
export const hostInboxPath = '/_host/inbox';

export type HostMessage =
  | { kind: 'open'; file: HostDroppedFile }
  | { kind: 'open-failed'; name: string }
  | { kind: 'review-service-unavailable'; reason: string; stopped: boolean }
  | { kind: 'review-service-available' }
  | { kind: 'external-failed'; uri: string };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

/** The message a host event or inbox entry carries, or null when it is not one. */
export function readHostMessage(value: unknown): HostMessage | null {
  if (!isRecord(value)) return null;
  if (value.kind === 'open' && isRecord(value.file)) {
    const { name, size, url } = value.file;
    if (typeof name === 'string' && typeof size === 'number' && Number.isFinite(size) && typeof url === 'string')
      return { kind: 'open', file: { name, size, url } };
  }
  if (value.kind === 'open-failed' && typeof value.name === 'string') return { kind: 'open-failed', name: value.name };
  if (value.kind === 'review-service' && value.state === 'unavailable' && typeof value.reason === 'string')
    return { kind: 'review-service-unavailable', reason: value.reason, stopped: value.stopped === true };
  if (value.kind === 'review-service' && value.state === 'available') return { kind: 'review-service-available' };
  if (value.kind === 'external-failed' && typeof value.uri === 'string')
    return { kind: 'external-failed', uri: value.uri };
  return null;
}

/** What the frame tells the user about a message that is only news. */
export function hostMessageToast(message: HostMessage): string | null {
  switch (message.kind) {
    case 'open':
      return null;
    case 'open-failed':
      return `无法打开「${message.name}」：文件不存在或无法读取`;
    case 'review-service-unavailable':
    case 'review-service-available':
      // The frame keeps these as a lasting notice rather than a passing toast.
      return null;
    case 'external-failed':
      return `无法打开系统浏览器，请把地址复制到浏览器中打开：${message.uri}`;
  }
}

/** The lasting notice of a review service the host gave up on: a service that ran has stopped, any other never started. */
export function reviewServiceNotice(reason: string, stopped: boolean): string {
  return `本机评审服务${stopped ? '已停止' : '未能启动'}（${reason}），评审将只有模拟结果`;
}

/** Where the page asks the host to start the review service again. */
export const reviewServiceStartPath = '/_host/review-service/start';

/**
 * Listens for host messages, then collects those held for the page. Returns the function that stops
 * listening. The listener is in place before the inbox is asked, so no message falls between them.
 */
export function listenToHost(
  target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
  fetchInbox: typeof fetch,
  onMessage: (message: HostMessage) => void,
): () => void {
  let listening = true;
  const deliver = (value: unknown) => {
    const message = readHostMessage(value);
    if (listening && message) onMessage(message);
  };
  const listener = (event: Event) => deliver((event as CustomEvent).detail);
  target.addEventListener(HOST_MESSAGE_EVENT, listener);
  void fetchInbox(hostInboxPath)
    .then(async (response) => (response.ok ? ((await response.json()) as unknown) : []))
    .then((held) => {
      if (Array.isArray(held)) held.forEach(deliver);
    })
    // A page outside the host gets its entry document here, which is no inbox.
    .catch(() => undefined);
  return () => {
    listening = false;
    target.removeEventListener(HOST_MESSAGE_EVENT, listener);
  };
}
