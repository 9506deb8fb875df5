// ui/build/overlay_fonts.mjs - copies the overlay page's ten display fonts (Latin subsets, WOFF2)
// from the @fontsource packages into app/overlays/web/fonts and writes their licences into
// app/overlays/NOTICES. Run it after changing a font package: `node build/overlay_fonts.mjs`.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const overlays = join(ui, "..", "app", "overlays");

export const kOverlayFonts = [
  ["inter", "@fontsource-variable/inter", "inter-latin-wght-normal.woff2"],
  ["orbitron", "@fontsource/orbitron", "orbitron-latin-700-normal.woff2"],
  ["rajdhani", "@fontsource/rajdhani", "rajdhani-latin-700-normal.woff2"],
  ["cinzel", "@fontsource-variable/cinzel", "cinzel-latin-wght-normal.woff2"],
  ["forum", "@fontsource/forum", "forum-latin-400-normal.woff2"],
  ["geist-mono", "@fontsource/geist-mono", "geist-mono-latin-400-normal.woff2"],
  ["bebas-neue", "@fontsource/bebas-neue", "bebas-neue-latin-400-normal.woff2"],
  ["press-start-2p", "@fontsource/press-start-2p", "press-start-2p-latin-400-normal.woff2"],
  ["bangers", "@fontsource/bangers", "bangers-latin-400-normal.woff2"],
  ["pacifico", "@fontsource/pacifico", "pacifico-latin-400-normal.woff2"],
];

mkdirSync(join(overlays, "web", "fonts"), { recursive: true });
const notices = ["Fonts of the overlay page (app/overlays/web/fonts), copied from their @fontsource npm packages.", ""];
for (const [name, pkg, file] of kOverlayFonts) {
  const folder = join(ui, "node_modules", pkg);
  copyFileSync(join(folder, "files", file), join(overlays, "web", "fonts", `${name}.woff2`));
  const version = JSON.parse(readFileSync(join(folder, "package.json"), "utf8")).version;
  notices.push(
    `== fonts/${name}.woff2: ${pkg} ${version} (${file})`,
    "",
    readFileSync(join(folder, "LICENSE"), "utf8").trim(),
    "",
  );
}
writeFileSync(join(overlays, "NOTICES"), `${notices.join("\n")}\n`);
