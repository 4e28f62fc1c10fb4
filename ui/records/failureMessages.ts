// Failures that reach the user as the engine or a library words them, turned into one Chinese sentence
// that says what happened and what to do.

export const invalidDocxMessage = '文件不是有效的 Word 文档（.docx）';
export const encryptedDocxMessage = '文件已加密：请在 Word 中取消密码后再上传';

/** "无法连接 127.0.0.1:8788：请确认评审服务已启动" — the address, then what to check. */
export function connectionMessage(address: string, check: string): string {
  return `无法连接 ${address}：${check}`;
}

// What engines say when a request never got an answer: Chromium, WebKit, Gecko and Node respectively.
const networkFailures = [
  'Failed to fetch',
  'Load failed',
  'NetworkError when attempting to fetch resource.',
  'fetch failed',
];

export function isNetworkFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return networkFailures.includes(message);
}

/** The host and port of an address, the part a user can compare with a setting. */
export function addressOf(url: string): string {
  try {
    return new URL(url).host || url;
  } catch {
    return url;
  }
}
