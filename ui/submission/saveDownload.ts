// Offers bytes as a file in the download folder, the way the app's other exports do: the host takes the
// download over, picks the destination and never overwrites an existing file.

/** The object URL is released after the engine has taken the download over. */
const releaseDelayMs = 2000;

export function saveDownload(fileName: string, data: Uint8Array | string, type: string): void {
  const url = URL.createObjectURL(new Blob([data as BlobPart], { type }));
  clickDownload(url, fileName);
  window.setTimeout(() => URL.revokeObjectURL(url), releaseDelayMs);
}

/** Starts the download of an object URL through a link the page clicks; the caller releases the URL. */
export function clickDownload(url: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

export const docxType = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
