// The JavaScript linter's rules: ESLint's recommended set, with the
// globals of where each file runs. Paths are from the top of the tree.
import js from "@eslint/js";
import globals from "globals";

export default [
    {
        ignores: ["build/**", "**/node_modules/**"],
    },
    js.configs.recommended,
    {
        files: ["**/*.js", "**/*.mjs"],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: "module",
        },
    },
    // The page: web/page/ runs on the page's thread, web/worker/ in its
    // Workers, web/shared/ on both, so it has only what a Worker has.
    {
        files: ["web/page/**/*.js"],
        languageOptions: { globals: globals.browser },
    },
    {
        files: ["web/worker/**/*.js", "web/shared/**/*.js"],
        languageOptions: { globals: globals.worker },
    },
    // Its tests, the benchmark and the documentation's scripts run in node,
    // and hand functions to the browser to run in the page.
    {
        files: ["tests/web/**/*.mjs", "bench/**/*.mjs", "docs/**/*.mjs"],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
