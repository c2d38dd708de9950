// Two rules: only the store's slices (and the bridge itself, and the unit tests' fake) call the back
// end's commands, views reading the store through selectors and calling the slices' actions; and
// the animation library is imported from lib/motion only.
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
            {
              group: ["framer-motion"],
              message: "Import the animation library from lib/motion, which picks the parts the page loads.",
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
  {
    files: ["src/lib/motion.ts"],
    rules: { "no-restricted-imports": "off" },
  },
];
