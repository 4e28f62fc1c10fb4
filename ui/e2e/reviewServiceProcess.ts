/**
 * The real review service as a child process for end-to-end tests. The executable comes from
 * REVIEW_SERVICE_BIN, else from the build tree beside the interface (scripts/build.sh puts it there).
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { e2eReviewToken } from './harness';

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..');

export function reviewServiceBinary(): string {
  return process.env.REVIEW_SERVICE_BIN ?? join(uiRoot, '..', 'build', 'services', 'review', 'duskfern-review');
}

export interface ReviewServiceProcess {
  /** "http://127.0.0.1:PORT", as the service announced it. */
  url: string;
  port: number;
  /** The credential it asks every request for, or null when it has none. */
  token: string | null;
  /** Everything the service wrote to its error stream so far. */
  errors(): string;
  /** Stops the service with SIGTERM (SIGKILL if it lingers) and waits until it is gone. */
  stop(): Promise<void>;
}

type Launch = { ok: true; service: ReviewServiceProcess } | { ok: false; portTaken: boolean; reason: string };

const announcement = /listening on (http:\/\/127\.0\.0\.1:(\d+))/;

function stopped(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const lingering = setTimeout(() => child.kill('SIGKILL'), 5_000);
    child.once('exit', () => {
      clearTimeout(lingering);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

function launch(binary: string, port: number, args: readonly string[], token: string | null): Promise<Launch> {
  // As the app starts it: the credential on standard input; the test pages (this machine, any port) named.
  const credentialArgs = token === null ? [] : ['--token-stdin', '--allow-origin', 'http://127.0.0.1:*'];
  const child = spawn(binary, ['--port', String(port), ...credentialArgs, ...args], {
    stdio: [token === null ? 'ignore' : 'pipe', 'pipe', 'pipe'],
  });
  if (token !== null) child.stdin!.end(`${token}\n`);
  // A test run that dies without its afterAll must not leave the fixed port taken for the next file.
  const orphanGuard = () => child.kill('SIGKILL');
  process.once('exit', orphanGuard);
  child.once('exit', () => process.off('exit', orphanGuard));
  let out = '';
  let err = '';
  child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (err += chunk));
  return new Promise((resolve) => {
    child.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
      out += chunk;
      const match = announcement.exec(out);
      if (!match) return;
      child.removeAllListeners('exit');
      resolve({
        ok: true,
        service: { url: match[1], port: Number(match[2]), token, errors: () => err, stop: () => stopped(child) },
      });
    });
    child.once('error', (error) => resolve({ ok: false, portTaken: false, reason: String(error) }));
    child.once('exit', (code, signal) => {
      // The service says so on its error stream when another process holds the port.
      const portTaken = code === 1 && err.includes(`127.0.0.1:${port}`);
      resolve({ ok: false, portTaken, reason: `exited (${signal ?? code}): ${err.trim()}` });
    });
  });
}

/**
 * Starts the service on `port` (0: any free port). A fixed port still held by another test file is
 * waited for, as every user of the review service's fixed port does. It asks for `token` (the
 * credential the app server hands the page) unless that is null.
 */
export async function startReviewService(
  port: number,
  waitForPortMs = 120_000,
  args: readonly string[] = [],
  token: string | null = e2eReviewToken,
): Promise<ReviewServiceProcess> {
  const binary = reviewServiceBinary();
  if (!existsSync(binary)) {
    throw new Error(`review service executable not found at ${binary}: run scripts/build.sh or set REVIEW_SERVICE_BIN`);
  }
  const giveUpAt = Date.now() + waitForPortMs;
  for (;;) {
    const launched = await launch(binary, port, args, token);
    if (launched.ok) return launched.service;
    if (!launched.portTaken || Date.now() > giveUpAt) {
      throw new Error(`review service did not start: ${launched.reason}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
