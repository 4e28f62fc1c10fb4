// The planted-leak packages, built from the real documents in fixtures/: each base is first cleaned by the
// blind-review copy, then one leak is planted into a copy of it.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import JSZip from 'jszip';
import { makeBlindCopy, type BlindCopyChoices } from '../blindCopy';
import { checkSubmission, type SubmissionCheck } from '../submissionCheck';
import { plantedIdentity, plants, type Plant } from './plants';

export const bases = ['word-zh-headings-1-5.docx', 'wps-zh-resume.docx'];

export const readBase = (name: string) => new Uint8Array(readFileSync(join(import.meta.dirname, 'fixtures', name)));

export async function check(bytes: Uint8Array): Promise<SubmissionCheck> {
  const outcome = await checkSubmission(bytes, plantedIdentity);
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.value;
}

/** Every fix the copy offers, every name ticked. */
export function allFixes(result: SubmissionCheck): BlindCopyChoices {
  const replace = result.findings.flatMap((f) => (f.replace ? [f.replace] : []));
  return { clearProperties: true, removeComments: true, replace };
}

export async function blindCopy(bytes: Uint8Array): Promise<Uint8Array> {
  const outcome = await makeBlindCopy(bytes, await check(bytes), allFixes(await check(bytes)));
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.value.bytes;
}

export async function plantInto(clean: Uint8Array, plant: Plant): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(clean);
  await plant.plant(zip);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

export { plants };
