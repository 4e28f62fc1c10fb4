import { defineConfig } from 'vitest/config';

// Benchmarks print figures and assert nothing; they run one file at a time so that their timings do not
// compete with each other.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
