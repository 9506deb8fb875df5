// ui/e2e/fake_window.mjs - a screen's suite over the fake window bridge: the built UI (ui/dist)
// served on 127.0.0.1 and opened in Debian's Chromium, headless, in Spanish at 1280x800, with the
// given fakes run before the page's scripts and the fake signed in as ana@example.com. The page's
// script errors are collected in `problems` for the suite's last check.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { launchChromium } from "./agent_browser.mjs";
import { ui } from "./paths.mjs";
import { startStaticServer } from "./static_server.mjs";

// Runs `steps(page, problems)` once the page's splash is gone.
export async function withSignedInFakeWindow(fakes, steps) {
  const fakeShell = (await Promise.all(fakes.map((name) => readFile(join(ui, "e2e", name), "utf8")))).join("\n");
  const server = await startStaticServer(join(ui, "dist"));
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    page.baseUrl = server.url;
    const problems = [];
    page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    await page.addInitScript({
      content: `window.__qvFakeOptions = ${JSON.stringify({ signedInAs: "ana@example.com" })};\n${fakeShell}`,
    });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
    await steps(page, problems);
    await context.close();
  } finally {
    await browser.close();
    await server.close();
  }
}
