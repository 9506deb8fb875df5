import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const styles = (name: string) => readFileSync(join(__dirname, "..", "src", "styles", name), "utf8");

// The declarations of the first rule whose selector is exactly `selector`.
function declarations(css: string, selector: string): Map<string, string> {
  const escaped = selector.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const body = new RegExp(`(?:^|\\n)${escaped}\\s*\\{([^}]*)\\}`).exec(css)?.[1];
  expect(body, selector).toBeDefined();
  const out = new Map<string, string>();
  for (const line of body!.split(";")) {
    const colon = line.indexOf(":");
    if (colon > 0) out.set(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
  }
  return out;
}

function colour(value: string, palette: Map<string, string>): string {
  const name = /^var\((--[\w-]+)\)$/.exec(value)?.[1];
  return name === undefined ? value : colour(palette.get(name) ?? "", palette);
}

function luminance(hex: string): number {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  expect(match, hex).not.toBeNull();
  const [r, g, b] = match!.slice(1).map((part) => {
    const c = parseInt(part, 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrastRatio(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

describe("contrast", () => {
  it.each([
    ["#ffffff", "#000000", 21],
    ["#c0392b", "#ffffff", 5.44],
    ["#ff6b5b", "#e3a93b", 1.33],
  ])("%s on %s is %d:1", (a, b, ratio) => expect(contrastRatio(a, b)).toBeCloseTo(ratio, 1));

  it.each(["dark", "light"])("the emergency stop's text is readable on its button in the %s theme", (theme) => {
    const palette = declarations(styles("page.css"), `html[data-theme="${theme}"]`);
    const stop = declarations(styles("live_profiles.css"), ".qv-lp-stop");
    const text = colour(stop.get("color") ?? "", palette);
    const button = colour(stop.get("background") ?? "", palette);
    expect(contrastRatio(text, button)).toBeGreaterThanOrEqual(4.5);
  });
});
