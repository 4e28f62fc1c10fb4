// What a file that is not a zip package most likely is. Word writes two such files under a .docx name:
// a password-protected document (an OLE compound file whose directory holds an "EncryptionInfo"
// stream) and, renamed by hand, a Word 97–2003 document (a compound file without one).
import { encryptedDocxMessage } from '../records';
import { messages } from './analyzeText';

const compoundSignature = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
// Directory entry names of a compound file are UTF-16LE.
const encryptionInfoName = Array.from('EncryptionInfo').flatMap((c) => [c.charCodeAt(0), 0]);

function startsWith(bytes: Uint8Array, prefix: readonly number[]): boolean {
  return bytes.byteLength >= prefix.length && prefix.every((b, i) => bytes[i] === b);
}

function contains(bytes: Uint8Array, pattern: readonly number[]): boolean {
  const first = pattern[0];
  const last = bytes.byteLength - pattern.length;
  for (let at = bytes.indexOf(first); at >= 0 && at <= last; at = bytes.indexOf(first, at + 1)) {
    if (pattern.every((b, i) => bytes[at + i] === b)) return true;
  }
  return false;
}

/** The message for a compound file, or undefined when the bytes are not one. */
export function compoundFileMessage(bytes: Uint8Array): string | undefined {
  if (!startsWith(bytes, compoundSignature)) return undefined;
  return contains(bytes, encryptionInfoName) ? encryptedDocxMessage : messages.oldFormat;
}
