// Builds the two pages of the program into ../dist as exactly seven files: the pages, one entry
// script per page, one chunk both entries share with the one stylesheet, and the palette extractor
// as a chunk the main page loads on demand. scripts/check-dist.mjs enforces that shape.
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
import type { Plugin } from "vite";
import { ICON_WEIGHTS, keepWeights } from "./scripts/icon-weights";

const here = import.meta.dirname;

// Only the weights the page draws are built (scripts/icon-weights.ts).
const ICON_DEFS = /@phosphor-icons\/react\/dist\/defs\/[^/]+\.es\.js$/;
function iconWeights(): Plugin {
  return {
    name: "vz-icon-weights",
    transform(code, id) {
      if (!ICON_DEFS.test(id)) return null;
      return { code: keepWeights(code, ICON_WEIGHTS), map: null };
    },
  };
}

export default defineConfig({
  root: here,
  base: "/",
  publicDir: false,
  plugins: [iconWeights(), react()],
  build: {
    outDir: resolve(here, "../dist"),
    emptyOutDir: true,
    // The shell serves scripts under a hash-based policy: nothing may be inlined, not even the
    // module-preload polyfill (the web view supports module preload natively).
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    // One stylesheet for both pages, wherever a module imports CSS.
    cssCodeSplit: false,
    sourcemap: false,
    rolldownOptions: {
      input: {
        main: resolve(here, "index.html"),
        mini: resolve(here, "mini.html"),
      },
      output: {
        // Pure ASCII, so that the web view keeps each script's text in 8 bits rather than 16 (half
        // the memory) and reads it on its 8-bit path: the translation tables otherwise made the
        // shared chunk 16-bit.
        charset: "ascii",
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
