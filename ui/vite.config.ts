// ui/vite.config.ts - builds the start page, its boot scripts and the application bundle into dist.
import { fileURLToPath } from "node:url";
import preact from "@preact/preset-vite";
import { defineConfig } from "vitest/config";
import { bootPlugin, kAppEntry } from "./build/boot_manifest.ts";
import { fontsPlugin } from "./build/fonts.ts";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  plugins: [preact(), fontsPlugin(), bootPlugin(here("./src/boot/splash_inline.js"))],
  server: { fs: { allow: [here("."), here("../components/i18n/locales"), here("../app/overlays/web")] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    manifest: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { index: here("./index.html"), "agent-ui": here(`./${kAppEntry}`) },
      preserveEntrySignatures: "exports-only",
      output: {
        entryFileNames: (chunk) => (chunk.name === "agent-ui" ? "agent-ui-[hash].js" : "boot-[hash].js"),
        assetFileNames: (asset) =>
          asset.names.some((name) => name.startsWith("agent-ui"))
            ? "agent-ui-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}", "tests/overlay/*.test.js"],
    setupFiles: ["tests/setup.ts"],
    // The screens' tests render whole pages in jsdom; on a loaded two-core machine one can take
    // several seconds.
    testTimeout: 20_000,
    watch: false,
  },
});
