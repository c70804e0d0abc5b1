import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/'] },
  js.configs.recommended,
  {
    files: ['playground.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['serve.mjs', 'tests/**', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // Their page.evaluate functions run in the page.
    files: ['tests/**'],
    languageOptions: { globals: globals.browser },
  },
];
