// ui/build/boot_manifest.ts - ties the start page to the application bundle it loads.
//
// While the page is transformed it gets the font links, the inline splash script and two
// placeholders. After the bundle is written, the placeholders become the application's file,
// its style sheet and its real size in bytes as it lies in dist, which the loader uses as the
// expected size of its progress bar. The application must be a single file, so that this size is
// the whole download.
import { readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { HtmlTagDescriptor, Plugin, ResolvedConfig } from "vite";
import { kPreloadFont } from "./fonts.ts";

export const kAppEntry = "src/app/main.tsx";
const kBootPlaceholder = "__QV_BOOT__";
const kLinksPlaceholder = "<!--qv:app-links-->";
const kSplashPlaceholder = "/*qv:splash-script*/";

interface ManifestChunk {
  file: string;
  src?: string;
  isEntry?: boolean;
  css?: string[];
  imports?: string[];
  dynamicImports?: string[];
}

export interface BootConfig {
  app: string;
  app_bytes: number;
  style: string | null;
}

// The boot record of the application entry in a Vite manifest, sizes read from `outDir`.
export function bootConfigFrom(manifest: Record<string, ManifestChunk>, outDir: string): BootConfig {
  const entry = manifest[kAppEntry];
  if (entry === undefined) {
    throw new Error(`the manifest has no entry ${kAppEntry}`);
  }
  if ((entry.imports?.length ?? 0) > 0 || (entry.dynamicImports?.length ?? 0) > 0) {
    throw new Error("the application bundle must be one file; it imports other chunks");
  }
  const style = entry.css?.[0] ?? null;
  return { app: `/${entry.file}`, app_bytes: statSync(join(outDir, entry.file)).size, style: style && `/${style}` };
}

// The page with its placeholders filled in; "<" is escaped so the JSON cannot end its script.
export function fillPage(html: string, boot: BootConfig): string {
  const json = JSON.stringify(boot).replace(/</g, "\\u003c");
  const links = [
    boot.style === null ? "" : `<link rel="stylesheet" href="${boot.style}">`,
    `<link rel="modulepreload" href="${boot.app}">`,
  ].join("");
  if (!html.includes(kBootPlaceholder) || !html.includes(kLinksPlaceholder)) {
    throw new Error("the start page lacks its boot placeholders");
  }
  return html.replace(kBootPlaceholder, json).replace(kLinksPlaceholder, links);
}

export function bootPlugin(splashScriptPath: string): Plugin {
  let config: ResolvedConfig;
  return {
    name: "qv-boot",
    apply: "build",
    configResolved(resolved) {
      config = resolved;
    },
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        const script = readFileSync(splashScriptPath, "utf8");
        const tags: HtmlTagDescriptor[] = [
          {
            tag: "link",
            attrs: { rel: "preload", href: kPreloadFont, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head-prepend",
          },
          { tag: "link", attrs: { rel: "stylesheet", href: "/fonts.css" }, injectTo: "head" },
          { tag: "link", attrs: { rel: "stylesheet", href: "/vexa-fonts.css" }, injectTo: "head" },
        ];
        return {
          html: html
            .replace(kSplashPlaceholder, () => script)
            .replace(
              "</head>",
              `${kLinksPlaceholder}<script type="application/json" id="qv-boot">${kBootPlaceholder}</script></head>`,
            ),
          tags,
        };
      },
    },
    writeBundle() {
      const outDir = config.build.outDir;
      const manifestDir = join(outDir, ".vite");
      const manifest = JSON.parse(readFileSync(join(manifestDir, "manifest.json"), "utf8")) as Record<
        string,
        ManifestChunk
      >;
      const boot = bootConfigFrom(manifest, outDir);
      const page = join(outDir, "index.html");
      writeFileSync(page, fillPage(readFileSync(page, "utf8"), boot));
      rmSync(manifestDir, { recursive: true, force: true });
    },
  };
}
