// One rule: only the store's slices (and the bridge itself, and the unit tests' fake) call the
// back end's commands; views read the store through selectors and call the slices' actions.
import tsParser from "@typescript-eslint/parser";

export default [
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: tsParser },
    linterOptions: { reportUnusedDisableDirectives: "off" },
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/bridge", "**/bridge/index"],
              importNames: ["invoke"],
              message: "Only slices call invoke: add an action to the slice that owns the command.",
            },
          ],
        },
      ],
    },
  },
  {
    // The slices, the bridge and the unit tests.
    files: ["src/**/*Slice.ts", "src/store/*.ts", "src/bridge/**", "src/test/**", "src/**/*.test.ts"],
    rules: { "no-restricted-imports": "off" },
  },
];
