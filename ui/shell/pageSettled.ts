/**
 * Resolves once the page's first frame is drawn and a moment more has passed: start-up work that
 * can wait (the asset check, which wakes the secret service) stays out of the first paint. A page
 * that draws no frames (a hidden window) still gets there by the fallback timer.
 */
export function pageSettled(delayMs = 1000): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, delayMs * 4);
    requestAnimationFrame(() =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          clearTimeout(fallback);
          resolve();
        }, delayMs),
      ),
    );
  });
}
