import { describe, expect, it } from 'vitest';
import { createDesktopNotifier, type NotificationFacility, type NotificationPermissionState } from './desktopNotifier';

function fakeFacility(permission: NotificationPermissionState, failing = false) {
  const log: string[] = [];
  const facility: NotificationFacility & { permission: NotificationPermissionState } = {
    permission,
    requestPermission: () => {
      log.push('ask');
      return failing ? Promise.reject(new Error('blocked')) : Promise.resolve(facility.permission);
    },
    show: (title, body) => {
      if (failing) throw new Error('no display');
      log.push(`${title}|${body}`);
    },
  };
  return { facility, log };
}

describe('desktop notifications', () => {
  it('shows at once when granted', () => {
    const { facility, log } = fakeFacility('granted');
    createDesktopNotifier(() => facility)('inkwren 评审完成', '论文甲');
    expect(log).toEqual(['inkwren 评审完成|论文甲']);
  });

  it('only asks on the first call while undecided, and shows a later one once granted', () => {
    const { facility, log } = fakeFacility('default');
    const notify = createDesktopNotifier(() => facility);
    notify('inkwren A', 'a');
    notify('inkwren B', 'b');
    expect(log).toEqual(['ask']);
    facility.permission = 'granted';
    notify('inkwren C', 'c');
    expect(log).toEqual(['ask', 'inkwren C|c']);
  });

  it('neither asks nor shows when denied', () => {
    const { facility, log } = fakeFacility('denied');
    createDesktopNotifier(() => facility)('inkwren A', 'a');
    expect(log).toEqual([]);
  });

  it('never throws when the facility is missing or fails', async () => {
    expect(() => createDesktopNotifier(() => null)('inkwren A', 'a')).not.toThrow();
    for (const permission of ['granted', 'default'] as const) {
      const { facility } = fakeFacility(permission, true);
      expect(() => createDesktopNotifier(() => facility)('inkwren A', 'a')).not.toThrow();
    }
    const throwing = () => {
      throw new Error('Notification is not a constructor');
    };
    expect(() => createDesktopNotifier(throwing)('inkwren A', 'a')).not.toThrow();
    await new Promise((resolve) => setImmediate(resolve));
  });
});
