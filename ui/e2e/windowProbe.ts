/**
 * Runs the host's window probe (the real app window under Xvfb, with a private session bus and profile) on
 * one scenario and reads back what it reported as "key=value" lines. Needs the build (scripts/build.sh),
 * xvfb-run and dbus-run-session.
 */
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const windowProbe = join(
  dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'build',
  'host',
  'tests',
  'window_probe',
);

export function probeBuilt(): boolean {
  return existsSync(windowProbe);
}

/** What the probe reported; `profile` is a folder of its own for the app's files. */
export function runWindowProbe(args: string[], profile: string): Map<string, string> {
  const output = execFileSync(
    'dbus-run-session',
    ['--', 'xvfb-run', '-a', '-s', '-screen 0 1400x900x24', windowProbe, ...args],
    {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
      maxBuffer: 64 * 1024 * 1024,
      env: {
        ...process.env,
        HOME: profile,
        XDG_CONFIG_HOME: join(profile, 'config'),
        XDG_DATA_HOME: join(profile, 'data'),
        XDG_CACHE_HOME: join(profile, 'cache'),
      },
    },
  );
  return new Map(
    output
      .split('\n')
      .filter((line) => line.includes('='))
      .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
}
