// ui/e2e/run_overlays.mjs - the overlays screen in Debian's Chromium, headless, over the fake
// window bridge with the overlay commands of fake_overlays_backend.js and the built-in package as
// the build assembles it: creating a poll from its kind's controls (a field that shows and hides
// with its condition, the preview frame showing the real overlay page in demo mode with the
// unsaved values and never asking the local API), saving it into a card with its page address,
// running its actions through their states (the risky one confirmed first) and deleting it. The
// preview's page is served by a real local API on 127.0.0.1 (qv_local_api_overlay_server).
// Screenshots go to ui/test-artifacts.
//
// Usage: node e2e/run_overlays.mjs [manifest.json] [server program]   (after npm run build). The
// manifest defaults to QV_OVERLAY_MANIFEST, then build/app/overlays/generated/manifest.json (its
// folder is the package's generated folder); the server to QV_OVERLAY_SERVER, then
// build/components/local-api/qv_local_api_overlay_server; CHROMIUM overrides /usr/bin/chromium.
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { startOverlayApi } from "./overlay_servers.mjs";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const repo = join(ui, "..");
const artifacts = join(ui, "test-artifacts");
const manifestPath = resolve(
  process.argv[2] ?? process.env.QV_OVERLAY_MANIFEST ?? join(repo, "build/app/overlays/generated/manifest.json"),
);
const program = resolve(
  process.argv[3] ??
    process.env.QV_OVERLAY_SERVER ??
    join(repo, "build/components/local-api/qv_local_api_overlay_server"),
);

const decodeCfg = (url) =>
  JSON.parse(Buffer.from(new URL(url).searchParams.get("cfg") ?? "", "base64url").toString("utf8"));

// What the page asked of the local API's origin beyond the overlay page's own files.
const apiCalls = (traffic, port) =>
  traffic.filter((url) => url.startsWith(`http://127.0.0.1:${port}/v1/`) || url.startsWith(`ws://127.0.0.1:${port}/`));

// The colour [r, g, b] shown 12 px above the bottom of an element's middle, read from a screenshot.
async function pixelAt(page, selector) {
  const box = await page.$eval(selector, (node) => {
    const r = node.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height - 12 };
  });
  const shot = await page.screenshot({ clip: { x: box.x, y: box.y, width: 1, height: 1 } });
  return page.evaluate(async (png) => {
    const picture = new Image();
    picture.src = `data:image/png;base64,${png}`;
    await picture.decode();
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const context = canvas.getContext("2d");
    context.drawImage(picture, 0, 0);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, shot.toString("base64"));
}

async function createPoll(page, api, traffic) {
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
  await page.fill("#overlay-title", "¿Qué cenamos?");
  await page.check("#overlay-accent-own");
  await page.fill("#overlay-accent", "#22aa88");
  await page.fill("#overlay-param-options", "Pizza\nSushi");
  await page.fill("#overlay-param-question", "¿Pizza o sushi?");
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
  }, api.port);
  const src = (await page.getAttribute("[data-testid=overlay-preview]", "src")) ?? "";
  const cfg = decodeCfg(src);
  check(
    "the preview frame carries the unsaved values",
    cfg.kind === "chat_poll" &&
      cfg.params.duration === 90 &&
      cfg.params.options.join(",") === "Pizza,Sushi" &&
      cfg.title === "¿Qué cenamos?" &&
      cfg.accent === "22aa88",
    JSON.stringify(cfg),
  );
  const frame = page.frameLocator("[data-testid=overlay-preview]");
  const root = frame.locator("#qvn-root[data-style=poll-tv][data-kind=chat_poll]");
  await root.waitFor();
  await frame.locator("#qvn-root", { hasText: "Sushi" }).waitFor();
  const shown = await root.evaluate((node) => ({
    status: document.documentElement.dataset.qvnStatus,
    hidden: node.hidden,
    text: node.textContent,
    question: node.querySelector(".qvn-title")?.textContent ?? "",
    accent: node.style.getPropertyValue("--accent"),
  }));
  check(
    "the preview shows the overlay page in demo mode with the chosen design",
    shown.status === "demo" && !shown.hidden,
    JSON.stringify(shown),
  );
  check(
    "the preview's poll shows the unsaved question, options and accent",
    shown.text.includes("Pizza") && shown.question === "¿Pizza o sushi?" && shown.accent === "rgb(34,170,136)",
    JSON.stringify(shown),
  );
  const backdrop = await pixelAt(page, "[data-testid=overlay-preview]");
  check(
    "below the poll the preview shows the screen's backdrop, not an opaque frame",
    backdrop.every((channel) => channel < 128),
    backdrop.join(","),
  );
  await page.screenshot({ path: join(artifacts, "overlays-editor.png"), fullPage: true });
  const asked = apiCalls(traffic, api.port);
  check("the preview never asks the local API", asked.length === 0, asked.join(" "));

  await page.click("[data-testid=overlay-save]");
  await page.waitForSelector("[data-testid=overlay-card][data-overlay='1']");
  const address = await page.inputValue("[data-testid=overlay-card] [data-testid=overlay-address]");
  check(
    "the saved overlay's card shows its page address",
    address === `http://127.0.0.1:${api.port}/overlay/1`,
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
  const overlays = startOverlayApi(
    program,
    join(repo, "app/overlays/web"),
    dirname(manifestPath),
    "overlays.example.com",
  );
  const api = { port: await overlays.port };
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
    const traffic = [];
    page.on("request", (request) => traffic.push(request.url()));
    page.on("websocket", (socket) => traffic.push(socket.url()));
    page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    const options = { signedInAs: "ana@example.com", overlayManifest: manifest, overlayPort: api.port };
    await page.addInitScript({ content: `window.__qvFakeOptions = ${JSON.stringify(options)};\n${fakeShell}` });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
    await group("creating an overlay", () => createPoll(page, api, traffic));
    await group("running an overlay's actions", () => runPoll(page));
    await group("deleting an overlay", () => deletePoll(page));
    check("no script errors on the overlays screen", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
    overlays.stop();
    await server.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
