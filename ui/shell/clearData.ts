// "立即清除全部数据": the library, every stored setting and the asset-service token, each reported
// as what actually happened so the message never claims more than was done.

import { secretBridgePath } from '../assets/secrets';
import { removeStoredWithPrefix, type ListedKeyValueStore } from '../records/keyValueStore';

type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

/** Removes every "inkwren." key from local storage; answers how many were removed. */
export function clearStoredSettings(storage: ListedKeyValueStore | null): number {
  return removeStoredWithPrefix(storage, 'inkwren.');
}

export type TokenClear = 'deleted' | 'none-stored' | 'failed';

/**
 * Deletes the token from the platform's secret store through the host's bridge. Outside the app
 * window there is no bridge and the token was never stored on disk.
 */
export async function deleteStoredToken(fetchFn: FetchLike | undefined, inApp: boolean): Promise<TokenClear> {
  if (!inApp || !fetchFn) return 'none-stored';
  try {
    const response = await fetchFn(secretBridgePath, { method: 'DELETE' });
    await response.body?.cancel();
    return response.ok ? 'deleted' : 'failed';
  } catch (error) {
    void error;
    return 'failed';
  }
}

export interface ClearReport {
  readonly papers: number | 'failed';
  readonly settings: number;
  readonly token: TokenClear;
}

/** The one message that says what was cleared and what could not be. */
export function clearMessage(report: ClearReport): string {
  const parts = [
    report.papers === 'failed' ? '论文库清除失败' : `已删除 ${report.papers} 篇论文`,
    `清除 ${report.settings} 项本机设置`,
    report.token === 'deleted'
      ? '已从系统密钥库删除资产服务令牌'
      : report.token === 'none-stored'
        ? '本机未保存资产服务令牌'
        : '资产服务令牌删除失败，请稍后重试',
  ];
  return parts.join('；');
}
