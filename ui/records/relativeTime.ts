// How a stored time reads next to the clock: "刚刚", "5 分钟前", "今天 14:20",
// "昨天 09:12", "12月3日", with the year when it is not this year.

const minute = 60_000;
const hour = 60 * minute;

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

function startOfDay(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/**
 * The text of a time `at` seen at `now`, both in ms since 1970, in the machine's time zone.
 * A time slightly ahead of the clock (another machine's backup, a clock set back) reads "刚刚".
 */
export function formatRelativeTime(at: number, now: number): string {
  const age = now - at;
  if (age < minute) return '刚刚';
  if (age < hour) return `${Math.floor(age / minute)} 分钟前`;
  const d = new Date(at);
  const clock = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const today = startOfDay(now);
  if (at >= today) return `今天 ${clock}`;
  // The previous calendar day, whatever its length across a daylight-saving change.
  if (at >= startOfDay(today - 1)) return `昨天 ${clock}`;
  const day = `${d.getMonth() + 1}月${d.getDate()}日`;
  return d.getFullYear() === new Date(now).getFullYear() ? day : `${d.getFullYear()}年${day}`;
}

/** A record's time: the stored timestamp relative to now, or the display text it was made with. */
export function timeText(text: string, at: number | undefined, now: number): string {
  return at === undefined ? text : formatRelativeTime(at, now);
}

/** "2026年12月17日 14:20" in the machine's time zone: how a time reads in anything that leaves the app. */
export function formatAbsoluteTime(at: number): string {
  const d = new Date(at);
  return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/**
 * A record's time for an export (a report, a share card, a copied summary), which is read later
 * and elsewhere: the stored timestamp as a date and time, never "刚刚"; records made before times
 * were stored keep the text they were made with.
 */
export function exportTimeText(text: string, at: number | undefined): string {
  return at === undefined ? text : formatAbsoluteTime(at);
}
