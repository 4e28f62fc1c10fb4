// Writing text to the system clipboard, where the engine offers one.

export type CopyOutcome = 'copied' | 'failed' | 'unavailable';

type WritableClipboard = { writeText?: (text: string) => Promise<void> } | undefined;

function systemClipboard(): WritableClipboard {
  return typeof navigator === 'undefined' ? undefined : navigator.clipboard;
}

/** Never rejects: a refused or failing write is an outcome the caller reports. */
export async function copyText(text: string, clipboard: WritableClipboard = systemClipboard()): Promise<CopyOutcome> {
  if (!clipboard || typeof clipboard.writeText !== 'function') return 'unavailable';
  try {
    await clipboard.writeText(text);
    return 'copied';
  } catch {
    // Denied permission, no focus or a broken clipboard all leave the user to copy by hand.
    return 'failed';
  }
}
