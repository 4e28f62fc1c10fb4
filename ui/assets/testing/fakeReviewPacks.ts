/**
 * The review service's packs in memory, for tests of the synchronisation state: it keeps what it is
 * handed, refuses what `refuse` names with the service's kind of message, and lists what it holds.
 */
import type { ReviewPacksClient, ServicePack } from '../reviewPacks';
import type { Result } from '../../records/result';

export interface FakeReviewPacks extends ReviewPacksClient {
  held: ServicePack[];
  /** Asset id → the message the service refuses an installation of it with. */
  refuse: Record<string, string>;
  /** Installations handed over, as "id@version". */
  handed: string[];
  /** When set, every request fails as if the service were not running. */
  down: boolean;
}

export function fakeReviewPacks(shipped: readonly ServicePack[] = []): FakeReviewPacks {
  const fake: FakeReviewPacks = {
    held: [...shipped],
    refuse: {},
    handed: [],
    down: false,
    async list() {
      return answer();
    },
    async install(id, version) {
      if (fake.down) return answer();
      fake.handed.push(`${id}@${version}`);
      if (fake.refuse[id]) return { ok: false, message: fake.refuse[id] };
      const before = fake.held.find((p) => p.id === id);
      const next: ServicePack = {
        kind: before?.kind ?? 'kb',
        id,
        version,
        name: before?.name ?? id,
        installed: true,
        ...(before?.shipped ? { shipped: before.shipped } : {}),
      };
      fake.held = [...fake.held.filter((p) => p.id !== id), next];
      return answer();
    },
    async remove(id) {
      if (fake.down) return answer();
      const before = fake.held.find((p) => p.id === id && p.installed);
      if (!before) return { ok: false, message: `没有用户安装的评审包 ${id}` };
      fake.held = fake.held.flatMap((p) =>
        p.id !== id ? [p] : p.shipped ? [{ ...p, version: p.shipped, installed: false }] : [],
      );
      return answer();
    },
  };
  const answer = (): Result<ServicePack[]> =>
    fake.down ? { ok: false, message: '本机评审服务未运行，资产没有装入评审' } : { ok: true, value: [...fake.held] };
  return fake;
}
