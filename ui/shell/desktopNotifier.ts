// Desktop notifications. Always an addition to a toast, so every failure here stays silent.

export type NotificationPermissionState = 'default' | 'granted' | 'denied';

/** The part of the engine's Notification facility that is used; tests hand in a fake. */
export interface NotificationFacility {
  readonly permission: NotificationPermissionState;
  requestPermission(): Promise<NotificationPermissionState> | void;
  show(title: string, body: string): void;
}

export function browserNotifications(): NotificationFacility | null {
  if (typeof window === 'undefined' || !('Notification' in window)) return null;
  const Api = window.Notification;
  return {
    get permission() {
      return Api.permission;
    },
    requestPermission: () => Api.requestPermission(),
    show: (title, body) => void new Api(title, { body }),
  };
}

/**
 * Creates the frame's notifier. While the user has not decided, the first call asks for permission and
 * shows nothing; the question is put only once per run so a dismissed prompt is not raised again and again.
 */
export function createDesktopNotifier(
  facility: () => NotificationFacility | null = browserNotifications,
): (title: string, body: string) => void {
  let asked = false;
  return (title, body) => {
    try {
      const api = facility();
      if (!api) return;
      if (api.permission === 'granted') {
        api.show(title, body);
        return;
      }
      if (api.permission === 'denied' || asked) return;
      asked = true;
      const answer = api.requestPermission();
      // A refused or failed prompt leaves the permission undecided or denied, which the next call reads.
      if (answer) answer.catch(() => undefined);
    } catch {
      // Notifications are optional: the caller has already shown a toast carrying the same news.
      return;
    }
  };
}
