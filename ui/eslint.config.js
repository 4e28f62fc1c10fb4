import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import globals from 'globals';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';

// Pure modules (records, analysis, derivations, formatting) must stay free of
// React and of effects so they run unchanged under Vitest and in any engine.
const pureModules = [
  'records/**/*.ts',
  'intake/analyzeDocx.ts',
  'intake/zipPackage.ts',
  'intake/xmlStream.ts',
  'intake/mainPartReader.ts',
  'intake/chapterWalk.ts',
  'review/outcome.ts',
  'review/reviewTask.ts',
  'review/firstReview.ts',
  'assets/records.ts',
  'intake/analyzeText.ts',
  'intake/newReviewModel.ts',
  'intake/thesisProposal.ts',
  'review/mapResult.ts',
  'review/progress.ts',
  'review/submission.ts',
  'views/*Model.ts',
  'assets/versions.ts',
  'assets/assetView.ts',
  'shell/navigation.ts',
  'shell/palette.ts',
  'prefs/preferences.ts',
  'prefs/introModel.ts',
  'prefs/settingsModel.ts',
  'submission/blindCopy.ts',
  'submission/identity.ts',
  'submission/packageParts.ts',
  'submission/sections.ts',
  'submission/submissionCheck.ts',
  'submission/xmlTree.ts',
];

// Dependencies flow one way: the frame (shell) → pages (views, and the pages of
// intake, assets and prefs) → domain (analysis, review, asset sync) → records.
// Each zone names the folders a folder may not reach into.
const layers = [
  { target: './records', from: ['./shell', './views', './intake', './review', './assets', './prefs'] },
  { target: './review', from: ['./shell', './views', './intake', './assets', './prefs'] },
  { target: './intake', from: ['./shell', './views', './review', './assets', './prefs'] },
  // Installing a pack hands it to the review service: the asset domain may use the review client, never the reverse.
  { target: './assets', from: ['./shell', './views', './intake'] },
  { target: './prefs', from: ['./shell', './views', './intake', './review'] },
  { target: './views', from: ['./shell'] },
  // The check before submission reads packages with the intake's readers; the pages that offer it import it.
  { target: './submission', from: ['./shell', './views', './review', './assets', './prefs'] },
].map((zone) => ({ ...zone, message: 'imports flow shell → pages → domain → records, never back' }));

// The clients and the runner reach the network and the clock, but no more than the pure modules do they
// need React.
const reactFree = [
  ...pureModules,
  'review/*.ts',
  'intake/*.ts',
  'assets/client.ts',
  'assets/assetSync.ts',
  'submission/*.ts',
];
const notReact = { paths: ['react', 'react-dom'] };
const notTestSupport = { patterns: [{ group: ['**/testing/*', '**/testing'], message: 'test support only' }] };

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
  {
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
    },
    rules: {
      'import-x/no-cycle': 'error',
      'import-x/no-restricted-paths': ['error', { zones: layers }],
    },
  },
  {
    // Fakes, builders and test helpers live in testing/ folders that production code never imports.
    files: ['**/*.ts', '**/*.tsx'],
    ignores: ['**/*.test.ts', '**/*.test.tsx', '**/testing/**', 'e2e/**', 'bench/**', '*.config.ts'],
    rules: {
      'no-restricted-imports': ['error', notTestSupport],
    },
  },
  {
    files: reactFree,
    ignores: ['**/*.test.ts', 'intake/use*.ts'],
    rules: {
      'no-restricted-imports': ['error', { ...notReact, ...notTestSupport }],
    },
  },
  {
    files: pureModules,
    ignores: ['**/*.test.ts'],
    rules: {
      'no-restricted-globals': ['error', 'fetch', 'window', 'document', 'localStorage', 'setTimeout', 'setInterval'],
    },
  },
);
