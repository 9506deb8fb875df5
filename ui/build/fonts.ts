// ui/build/fonts.ts - the self-hosted font faces: copies the woff2 files from the @fontsource
// packages into dist/fonts and writes the two style sheets "fonts.css" and "vexa-fonts.css".
//
// Each face is one file of one subset; its unicode-range comes from the package's own
// unicode.json, so the ranges stay those of the files shipped. "Vexa Languages" (Noto Sans SC)
// holds only the subsets that the catalogue's language names need ("日本語", "简体中文"), so the
// language select shows every name without a CJK font on the system.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

interface Face {
  family: string;
  pkg: string;
  source: string; // file name inside the package's "files" folder
  target: string; // file name under dist/fonts
  subset: string;
  weight: string;
  variable: boolean;
}

function packageDir(pkg: string): string {
  return dirname(require.resolve(`${pkg}/package.json`));
}

function staticFaces(family: string, pkg: string, id: string, weights: number[], subsets: string[]): Face[] {
  return weights.flatMap((weight) =>
    subsets.map((subset) => ({
      family,
      pkg,
      source: `${id}-${subset}-${weight}-normal.woff2`,
      target: `${id}-${subset}-${weight}-normal.woff2`,
      subset,
      weight: String(weight),
      variable: false,
    })),
  );
}

function variableFaces(family: string, pkg: string, id: string, weight: string, subsets: string[]): Face[] {
  return subsets.map((subset) => ({
    family,
    pkg,
    source: `${id}-${subset}-wght-normal.woff2`,
    target: `${id}-${subset}-wght.woff2`,
    subset,
    weight,
    variable: true,
  }));
}

function unicodeTable(pkg: string): Record<string, string> {
  return JSON.parse(readFileSync(join(packageDir(pkg), "unicode.json"), "utf8")) as Record<string, string>;
}

// Whether a CSS unicode-range ("U+4e00-4e3f, U+20??, U+25cc") holds the code point.
export function rangeHolds(range: string, codePoint: number): boolean {
  return range.split(",").some((raw) => {
    const part = raw.trim().replace(/^U\+/i, "");
    if (part.includes("?")) {
      return parseInt(part.replace(/\?/g, "0"), 16) <= codePoint && codePoint <= parseInt(part.replace(/\?/g, "f"), 16);
    }
    const [low, high = low] = part.split("-");
    return parseInt(low!, 16) <= codePoint && codePoint <= parseInt(high, 16);
  });
}

// The faces of the package's numbered subsets ("[119]") that hold a character of `text` not in
// the Latin or Cyrillic ranges.
function coveringFaces(family: string, pkg: string, id: string, weight: number, text: string): Face[] {
  const table = unicodeTable(pkg);
  const needed = [...new Set([...text].map((c) => c.codePointAt(0)!).filter((cp) => cp > 0x052f))];
  const subsets = Object.keys(table).filter((key) => needed.some((cp) => rangeHolds(table[key]!, cp)));
  const missing = needed.filter((cp) => !subsets.some((key) => rangeHolds(table[key]!, cp)));
  if (missing.length > 0) {
    throw new Error(`${pkg} lacks ${missing.map((cp) => String.fromCodePoint(cp)).join("")}`);
  }
  return subsets.map((subset) => {
    const name = subset.replace(/^\[|\]$/g, "");
    return {
      family,
      pkg,
      source: `${id}-${name}-${weight}-normal.woff2`,
      target: `${id}-${name}-${weight}-normal.woff2`,
      subset,
      weight: String(weight),
      variable: false,
    };
  });
}

const kCatalogLanguages = JSON.parse(
  readFileSync(join(dirname(new URL(import.meta.url).pathname), "../../components/i18n/locales/catalog.json"), "utf8"),
) as { languages: { native_name: string }[] };
export const kLanguageNames = kCatalogLanguages.languages.map((language) => language.native_name).join("");

export const kFontSheets: Record<string, Face[]> = {
  "fonts.css": [
    ...staticFaces("Orbitron", "@fontsource/orbitron", "orbitron", [500, 700], ["latin"]),
    ...staticFaces("Rajdhani", "@fontsource/rajdhani", "rajdhani", [400, 500, 600, 700], ["latin", "latin-ext"]),
    ...staticFaces("Geist Mono", "@fontsource/geist-mono", "geist-mono", [400, 500], ["latin", "latin-ext"]),
  ],
  "vexa-fonts.css": [
    ...variableFaces("Vexa Display", "@fontsource-variable/cinzel", "cinzel", "400 900", ["latin", "latin-ext"]),
    ...staticFaces("Vexa Display", "@fontsource/forum", "forum", [400], ["cyrillic", "cyrillic-ext"]),
    ...variableFaces("Vexa Sans", "@fontsource-variable/inter", "inter", "300 800", [
      "latin",
      "latin-ext",
      "cyrillic",
      "cyrillic-ext",
    ]),
    ...coveringFaces("Vexa Languages", "@fontsource/noto-sans-sc", "noto-sans-sc", 400, kLanguageNames),
  ],
};

// The preloaded face of the start page.
export const kPreloadFont = "/fonts/cinzel-latin-wght.woff2";

function unicodeRange(pkg: string, subset: string): string {
  const range = unicodeTable(pkg)[subset];
  if (range === undefined) {
    throw new Error(`${pkg} has no subset ${subset}`);
  }
  return range;
}

function faceRule(face: Face): string {
  const format = face.variable ? "woff2-variations" : "woff2";
  return [
    "@font-face {",
    `  font-family: '${face.family}';`,
    "  font-style: normal;",
    "  font-display: swap;",
    `  font-weight: ${face.weight};`,
    `  src: url(/fonts/${face.target}) format('${format}');`,
    `  unicode-range: ${unicodeRange(face.pkg, face.subset)};`,
    "}",
  ].join("\n");
}

export function fontsPlugin(): Plugin {
  return {
    name: "qv-fonts",
    apply: "build",
    generateBundle() {
      for (const [sheet, faces] of Object.entries(kFontSheets)) {
        for (const face of faces) {
          this.emitFile({
            type: "asset",
            fileName: `fonts/${face.target}`,
            source: readFileSync(join(packageDir(face.pkg), "files", face.source)),
          });
        }
        this.emitFile({ type: "asset", fileName: sheet, source: faces.map(faceRule).join("\n\n") + "\n" });
      }
    },
  };
}
