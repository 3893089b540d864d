// ESLint's configuration for the explorer's page: its ES modules, in the
// browser.  tools/lint.sh runs it from the repository's root.
import js from "@eslint/js";
import globals from "globals";

export default [
  {
    files: ["explore/page/**/*.js"],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: globals.browser,
    },
    rules: {
      ...js.configs.recommended.rules,
      eqeqeq: "error",
      "no-var": "error",
      "prefer-const": "error",
      "no-shadow": "error",
      "no-use-before-define": ["error", { functions: false }],
      "no-implicit-coercion": ["error", { allow: ["!!"] }],
      "no-duplicate-imports": "error",
      "no-useless-assignment": "error",
    },
  },
];
