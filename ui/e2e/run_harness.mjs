// ui/e2e/run_harness.mjs - the local API's harness page in Debian's Chromium, headless, against a
// real local API on 127.0.0.1 (qv_local_api_harness_server, whose key resolver accepts one key):
// the page connects with that key and shows a pushed event; an event whose nickname and comment
// hold markup shows them as text and adds no element; an avatar that is not https is not loaded;
// a wrong key shows an error and does not connect. Screenshot: ui/test-artifacts/harness.png.
//
// Usage: node e2e/run_harness.mjs [server program]. The program defaults to QV_HARNESS_SERVER,
// then build/components/local-api/qv_local_api_harness_server; CHROMIUM overrides /usr/bin/chromium.
import { spawn } from "node:child_process";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./agent_browser.mjs";
import { check, group, reportChecks, runChecks } from "./checks.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
const artifacts = join(here, "..", "test-artifacts");
const program = resolve(
  process.argv[2] ?? process.env.QV_HARNESS_SERVER ?? join(repo, "build/components/local-api/qv_local_api_harness_server"),
);
const kKey = "qvn_live_HARNESSHARNESSHARNESSHARNESS0123";
const kStepMs = 15_000;
const kMarkup = "<img src=x onerror=alert(1)>";

function startServer() {
  const child = spawn(program, [join(repo, "components/local-api/harness"), kKey], { stdio: ["pipe", "pipe", "inherit"] });
  const port = new Promise((resolvePort, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      const match = /^port (\d+)$/.exec(line);
      if (match) resolvePort(Number(match[1]));
    });
    child.on("exit", (code) => reject(new Error(`server exited with ${code}`)));
  });
  return { child, port, push: (event) => child.stdin.write(`${JSON.stringify(event)}\n`) };
}

const event = (type, user, extra = {}) => ({ type, live_id: "L1", test: false, user, ...extra });

async function main() {
  await mkdir(artifacts, { recursive: true });
  const server = startServer();
  const port = await server.port;
  const base = `http://127.0.0.1:${port}`;
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1280, height: 900 } });
    context.setDefaultTimeout(kStepMs);
    const page = await context.newPage();
    const problems = [];
    const dialogs = [];
    const requested = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("dialog", async (dialog) => {
      dialogs.push(dialog.message());
      await dialog.dismiss();
    });
    page.on("request", (request) => requested.push(request.url()));

    await group("the page loads in the chosen language", async () => {
      const answer = await page.goto(`${base}/harness?lang=en`);
      check("the page answers 200", answer.status() === 200);
      check("the policy names the WebSocket port", (answer.headers()["content-security-policy"] ?? "").includes(`ws://127.0.0.1:${port}`));
      await page.waitForSelector("body[data-ready=true]");
      check("the title comes from the catalogue", (await page.title()) === "Local API test harness", await page.title());
      check("eight event types are offered", (await page.$$eval("#types input:checked", (inputs) => inputs.length)) === 8);
    });

    await group("a wrong key is refused", async () => {
      await page.fill("#key", "qvn_live_WRONGWRONGWRONGWRONGWRONGWRONG00");
      await page.click("#connect");
      await page.waitForSelector("#error:not([hidden])");
      check("a wrong key shows an error", (await page.textContent("#error")).length > 0, await page.textContent("#error"));
      check("a wrong key does not connect", (await page.getAttribute("#badge", "data-state")) !== "connected");
      await page.click("#connect"); // stops the retries
      await page.waitForSelector("#badge[data-state=idle]");
    });

    await group("a pushed event is shown", async () => {
      await page.fill("#key", kKey);
      await page.click("#connect");
      await page.waitForSelector("#badge[data-state=connected]");
      check("the page is connected", true);
      server.push(event("gift", { user_id: "1", unique_id: "ana", nickname: "Ana", avatar_url: "https://p16.tiktokcdn.com/ana.webp" },
        { gift: { count: 2, name: "Rose", diamonds_total: 2 } }));
      await page.waitForFunction(() => document.querySelectorAll("#event-list > li").length === 1);
      const text = await page.textContent("#event-list > li");
      check("the event shows its nickname and gift", text.includes("Ana") && text.includes("Rose"), text.slice(0, 80));
    });

    await group("markup is shown as text", async () => {
      const avatar = `${base}/avatar.png`;
      server.push(event("comment", { user_id: "2", unique_id: "x", nickname: kMarkup, avatar_url: avatar }, { comment: { text: kMarkup } }));
      await page.waitForFunction(() => document.querySelectorAll("#event-list > li").length === 2);
      const card = await page.$("#event-list > li");
      check("the nickname is the markup as text", (await card.$eval(".nick", (node) => node.textContent)) === kMarkup);
      check("the comment is the markup as text", (await card.$eval(".detail", (node) => node.textContent)) === kMarkup);
      check("no element came from the markup", (await page.$$eval("#event-list img[src='x'], #event-list [onerror]", (nodes) => nodes.length)) === 0);
      check("the card holds only its own images", (await card.$$eval("img", (nodes) => nodes.length)) === 1);
      check("a non-https avatar is not loaded", (await card.$eval("img.avatar", (node) => node.getAttribute("src"))) === null);
      check("nothing asked for the avatar", !requested.includes(avatar));
      check("no dialog opened", dialogs.length === 0, dialogs.join(", "));
    });

    await page.screenshot({ path: join(artifacts, "harness.png"), fullPage: true });
    check("the page raised no script error", problems.length === 0, problems.join("; "));
    await context.close();
  } finally {
    await browser.close();
    server.child.stdin.end();
  }
  reportChecks(artifacts);
}

runChecks(main);
