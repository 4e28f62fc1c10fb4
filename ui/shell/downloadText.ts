// Offers a text as a file in the download folder. The host picks the destination and never
// overwrites an existing file; a browser does the same with its own numbering.

/** The object URL is released after the engine has taken the download over. */
const releaseDelayMs = 2000;

export function downloadText(fileName: string, text: string, type: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), releaseDelayMs);
}
