import { defineConfig } from 'vitest/config';

// End-to-end tests drive Debian's Chromium against the built interface; they
// share one browser per file and run files one at a time to keep memory low.
export default defineConfig({
  test: {
    include: ['e2e/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
