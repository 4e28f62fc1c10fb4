/** A boundary result: the failure's message is the text the user reads. */
export type Outcome<T> = { ok: true; value: T } | { ok: false; message: string; cause?: unknown };

export function succeed<T>(value: T): Outcome<T> {
  return { ok: true, value };
}

export function fail(message: string, cause?: unknown): { ok: false; message: string; cause?: unknown } {
  return cause === undefined ? { ok: false, message } : { ok: false, message, cause };
}
