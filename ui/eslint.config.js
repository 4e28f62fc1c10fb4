import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import globals from 'globals';

// Pure modules (records, analysis, derivations, formatting) must stay free of
// React and of effects so they run unchanged under Vitest and in any engine.
const pureModules = [
  'records/**/*.ts',
  'intake/analyzeText.ts',
  'intake/newReviewModel.ts',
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
];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
  {
    files: pureModules,
    ignores: ['**/*.test.ts'],
    rules: {
      'no-restricted-imports': ['error', { paths: ['react', 'react-dom'] }],
      'no-restricted-globals': ['error', 'fetch', 'window', 'document', 'localStorage', 'setTimeout', 'setInterval'],
    },
  },
);
