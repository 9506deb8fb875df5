// ui/e2e/run_overlays.mjs - the overlays screen in Debian's Chromium, headless, over the fake
// window bridge with the overlay commands of fake_overlays_backend.js and the built-in package as
// the build assembles it: creating a poll from its kind's controls (a field that shows and hides
// with its condition, the preview frame loading the overlay page in demo mode with the unsaved
// values), saving it into a card with its page address, running its actions through their states
// (the risky one confirmed first) and deleting it. A stand-in of the overlay page on a second
// loopback port answers the preview. Screenshots go to ui/test-artifacts.
//
// Usage: node e2e/run_overlays.mjs [manifest.json]   (after npm run build). The manifest defaults
// to QV_OVERLAY_MANIFEST, then build/app/overlays/generated/manifest.json; CHROMIUM overrides
// /usr/bin/chromium.
import { createServer } from "node:http";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const artifacts = join(ui, "test-artifacts");
const manifestPath = resolve(
  process.argv[2] ?? process.env.QV_OVERLAY_MANIFEST ?? join(ui, "..", "build/app/overlays/generated/manifest.json"),
);

// The overlay page's stand-in: shows the decoded `cfg` of the address as text, and keeps the
// addresses it was asked for.
async function startOverlayPage() {
  const requests = [];
  const page = `<!doctype html><meta charset="utf-8"><body style="margin:0;padding:1em;color:#eee;background:#1d2733;font:14px sans-serif">
<pre id="cfg"></pre><script>
const text = new URLSearchParams(location.search).get("cfg") ?? "";
const bytes = Uint8Array.from(atob(text.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
document.getElementById("cfg").textContent = JSON.stringify(JSON.parse(new TextDecoder().decode(bytes)), null, 1);
</script>`;
  const server = createServer((request, response) => {
    requests.push(request.url ?? "");
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(page);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { port: server.address().port, requests, close: () => new Promise((done) => server.close(done)) };
}

const decodeCfg = (url) =>
  JSON.parse(Buffer.from(new URL(url).searchParams.get("cfg") ?? "", "base64url").toString("utf8"));

async function createPoll(page, overlayPage) {
  await page.goto(`${page.baseUrl}/#/overlays`);
  await page.waitForSelector("[data-testid=overlays-page][data-state=ready]");
  check("the overlays screen is in the navigation", (await page.$("nav a[data-screen=overlays]")) !== null);
  check("with no overlays it says so", (await page.$("[data-testid=overlays-empty]")) !== null);

  await page.selectOption("#overlay-new-kind", "chat_poll");
  await page.click("[data-testid=overlays-add]");
  await page.waitForSelector("[data-testid=overlay-editor][data-kind=chat_poll]");
  const fields = () => page.$$eval("[data-param]", (items) => items.map((item) => item.dataset.param).join(","));
  check(
    "the editor draws the kind's controls",
    (await fields()) === "question,options,change_vote,show_percent,timed,duration",
    await fields(),
  );
  check("labels come from the kind's texts", (await page.textContent("[data-param=question] label")) === "Pregunta");
  await page.click("#overlay-param-timed");
  check("a field hides when its condition stops holding", !(await fields()).includes("duration"), await fields());
  await page.click("#overlay-param-timed");
  await page.fill("#overlay-param-duration", "90");
  await page.fill("#overlay-name", "Encuesta del directo");
  await page.fill("#overlay-param-options", "Pizza\nSushi");
  await page.selectOption("#overlay-style", "poll-tv");
  await page.waitForFunction(() =>
    (document.querySelector("[data-testid=overlay-preview]")?.getAttribute("src") ?? "").includes("cfg="),
  );
  await page.waitForFunction((port) => {
    const src = document.querySelector("[data-testid=overlay-preview]")?.getAttribute("src") ?? "";
    const cfg = new URL(src).searchParams.get("cfg") ?? "";
    const json = new TextDecoder().decode(
      Uint8Array.from(atob(cfg.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0)),
    );
    return src.startsWith(`http://127.0.0.1:${port}/overlay/0?demo=1&`) && JSON.parse(json).style === "poll-tv";
  }, overlayPage.port);
  const src = (await page.getAttribute("[data-testid=overlay-preview]", "src")) ?? "";
  const cfg = decodeCfg(src);
  check(
    "the preview frame carries the unsaved values",
    cfg.kind === "chat_poll" && cfg.params.duration === 90 && cfg.params.options.join(",") === "Pizza,Sushi",
    JSON.stringify(cfg),
  );
  const frame = page.frameLocator("[data-testid=overlay-preview]");
  await frame.locator("#cfg").waitFor();
  check(
    "the preview loads the overlay page in demo mode",
    overlayPage.requests.some((url) => url.startsWith("/overlay/0?demo=1&cfg=")),
    overlayPage.requests.join(" "),
  );
  await page.screenshot({ path: join(artifacts, "overlays-editor.png"), fullPage: true });

  await page.click("[data-testid=overlay-save]");
  await page.waitForSelector("[data-testid=overlay-card][data-overlay='1']");
  const address = await page.inputValue("[data-testid=overlay-card] [data-testid=overlay-address]");
  check(
    "the saved overlay's card shows its page address",
    address === `http://127.0.0.1:${overlayPage.port}/overlay/1`,
    address,
  );
  const saved = await page.evaluate(() => window.qvFakeBackend.overlays.saves.at(-1));
  check(
    "the save sends every parameter of the kind",
    Object.keys(saved.params).join(",") === "question,options,change_vote,show_percent,timed,duration" &&
      saved.style === "poll-tv" &&
      saved.id === 0,
    JSON.stringify(saved),
  );
  await page.screenshot({ path: join(artifacts, "overlays.png"), fullPage: true });
}

async function runPoll(page) {
  await page.click("[data-testid=overlay-live]");
  await page.waitForSelector("[data-testid=overlay-live-panel] [data-action]");
  const offered = () =>
    page.$$eval("[data-testid=overlay-live-panel] [data-action]", (items) =>
      items.map((b) => b.dataset.action).join(","),
    );
  check("an idle poll offers to open it", (await offered()) === "open", await offered());
  await page.click("[data-action=open]");
  await page.waitForFunction(
    () => document.querySelectorAll("[data-testid=overlay-live-panel] [data-action]").length === 2,
  );
  check("a running timed poll offers +30 s and closing", (await offered()) === "add30,close", await offered());
  await page.click("[data-action=close]");
  await page.waitForSelector("[data-action=reset]");
  await page.click("[data-action=reset]");
  await page.waitForSelector("[data-testid=overlay-action-dialog]");
  await page.screenshot({ path: join(artifacts, "overlays-live.png"), fullPage: true });
  const before = await page.evaluate(() => window.qvFakeBackend.overlays.actions.map((a) => a.action).join(","));
  check("a risky action waits for the answer", before === "open,close", before);
  await page.click("[data-testid=overlay-action-yes]");
  await page.waitForFunction(() => window.qvFakeBackend.overlays.actions.length === 3);
  await page.waitForSelector("[data-testid=overlay-action-dialog]", { state: "detached" });
  check("after the reset the poll can open again", (await offered()) === "open", await offered());
}

async function deletePoll(page) {
  await page.click("[data-testid=overlay-delete]");
  await page.click("[data-testid=overlay-delete-yes]");
  await page.waitForSelector("[data-testid=overlays-empty]");
  const deletes = await page.evaluate(() => window.qvFakeBackend.overlays.deletes);
  check("deleting asks and then removes the overlay", deletes.join(",") === "1", deletes.join(","));
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  const manifest = JSON.parse(await readFile(manifestPath, "utf8"));
  const fakeShell = (
    await Promise.all(
      ["fake_backend.js", "fake_overlays_backend.js", "fake_shell.js"].map((name) =>
        readFile(join(here, name), "utf8"),
      ),
    )
  ).join("\n");
  const server = await startStaticServer(join(ui, "dist"));
  const overlayPage = await startOverlayPage();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
  });
  try {
    const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    page.baseUrl = server.url;
    const problems = [];
    page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    const options = { signedInAs: "ana@example.com", overlayManifest: manifest, overlayPort: overlayPage.port };
    await page.addInitScript({ content: `window.__qvFakeOptions = ${JSON.stringify(options)};\n${fakeShell}` });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
    await group("creating an overlay", () => createPoll(page, overlayPage));
    await group("running an overlay's actions", () => runPoll(page));
    await group("deleting an overlay", () => deletePoll(page));
    check("no script errors on the overlays screen", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
    await overlayPage.close();
    await server.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
