// ui/e2e/run_overlay.mjs - the overlay page in Debian's Chromium, headless, against a real local API
// on 127.0.0.1 (qv_local_api_overlay_server): a live snapshot over the WebSocket with the debug line,
// a deleted overlay hiding the page until it returns, polling every 2 s after three refused
// WebSocket attempts (on the page's virtual clock), demo mode never contacting the API (also
// for a preview address of a saved overlay, with its values in `cfg`), the design fallback, a
// design shown again over its family's base sheet, markup in a nickname staying text, and the
// CDN-hosted page reloading once for a newer package version. Screenshots in ui/test-artifacts/overlay-*.png.
//
// Usage: node e2e/run_overlay.mjs [server program] [generated folder]. Defaults: QV_OVERLAY_SERVER,
// then build/components/local-api/qv_local_api_overlay_server; QV_OVERLAY_GENERATED, then
// build/app/overlays/generated (manifest.json and img/). CHROMIUM overrides /usr/bin/chromium.
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./agent_browser.mjs";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { startOverlayApi, startOverlayCdn } from "./overlay_servers.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
const artifacts = join(here, "..", "test-artifacts");
const web = join(repo, "app/overlays/web");
const program = resolve(
  process.argv[2] ??
    process.env.QV_OVERLAY_SERVER ??
    join(repo, "build/components/local-api/qv_local_api_overlay_server"),
);
const generated = resolve(
  process.argv[3] ?? process.env.QV_OVERLAY_GENERATED ?? join(repo, "build/app/overlays/generated"),
);
const kStepMs = 15_000;
const kLive = "0190a000-0000-7000-8000-0000000000aa";
const kMarkup = "<img src=x onerror=alert(1)>";
const kBoard = { board: { op: "board", on: ["gift"], value: "gift.diamonds_total", top: 10 } };

const overlay = (id, extra = {}) => ({
  id,
  kind: "top_gifters",
  style: "neon",
  title: "",
  count: 3,
  lang: "en",
  sources: kBoard,
  ...extra,
});
const gift = (user, diamonds) => ({
  event: {
    type: "gift",
    live_id: kLive,
    test: false,
    user,
    gift: { count: 1, gift_id: "5655", name: "Rose", diamonds_total: diamonds },
  },
});

async function newPage(browser, options = {}) {
  const context = await browser.newContext({
    locale: "en-US",
    viewport: { width: 440, height: 680 },
    ignoreHTTPSErrors: true,
    ...options,
  });
  context.setDefaultTimeout(kStepMs);
  const page = await context.newPage();
  const problems = [];
  const requests = [];
  const sockets = [];
  const dialogs = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`${message.text()} @ ${message.location().url}`);
  });
  page.on("request", (request) => requests.push({ url: request.url(), at: Date.now() }));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
  });
  page.on("websocket", (ws) => sockets.push(ws.url()));
  page.on("dialog", async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  return { context, page, problems, requests, sockets, dialogs };
}

const status = (page) => page.evaluate(() => document.documentElement.dataset.qvnStatus ?? "");
const waitStatus = (page, want) =>
  page.waitForFunction((w) => document.documentElement.dataset.qvnStatus === w, want, { polling: 50 });
const names = (page) =>
  page.$$eval("#qvn-root .qvn-row:not(.is-ph):not(.is-leaving) .qvn-name", (nodes) => nodes.map((n) => n.textContent));

async function main() {
  await mkdir(artifacts, { recursive: true });
  const cdn = await startOverlayCdn(web, generated, "1.2.2");
  const api = startOverlayApi(program, web, generated, `127.0.0.1:${cdn.port}`);
  const port = await api.port;
  const base = `http://127.0.0.1:${port}`;
  cdn.host(base, 3);
  await api.send({ put: [overlay(1), overlay(2, { style: "poll-bars" })] });
  const browser = await launchChromium();
  try {
    await group("a live snapshot is shown", async () => {
      const { context, page, problems, dialogs } = await newPage(browser);
      await page.goto(`${base}/overlay/1?debug=1`);
      await waitStatus(page, "live");
      check("the page goes live over the WebSocket", true);
      const debug = await page.textContent(".qvn-debug");
      check("the debug line shows the status", debug.startsWith("live"), debug);
      await api.send(gift({ user_id: "1", unique_id: "ana", nickname: "Ana" }, 30));
      await api.send(gift({ user_id: "2", unique_id: "x", nickname: kMarkup, avatar_url: "javascript:alert(1)" }, 50));
      await page.waitForFunction(() => document.querySelectorAll("#qvn-root .qvn-row:not(.is-ph)").length === 2);
      check(
        "the ranking follows the gifts in order",
        JSON.stringify(await names(page)) === JSON.stringify([kMarkup, "Ana"]),
        JSON.stringify(await names(page)),
      );
      await page.waitForFunction(
        () => document.querySelectorAll("#qvn-root .qvn-row.is-ph:not(.is-leaving)").length === 1,
      );
      check("one filler row completes the count", true);
      check(
        "markup in a nickname adds no element",
        (await page.$$eval("#qvn-root img[src='x'], #qvn-root [onerror]", (n) => n.length)) === 0,
      );
      check(
        "a javascript: avatar is not loaded",
        (await page.$$eval("#qvn-root .qvn-avatar img[src^='javascript']", (n) => n.length)) === 0,
      );
      check(
        "the root has the design, kind and count",
        (await page.$eval("#qvn-root", (r) =>
          [r.className.includes("qvn-s-neon"), r.dataset.kind, r.dataset.count].join(),
        )) === "true,top_gifters,3",
      );
      await page.screenshot({ path: join(artifacts, "overlay-live.png") });

      await api.send({ put: [overlay(2, { style: "poll-bars" })] });
      await waitStatus(page, "not_found");
      check("a deleted overlay hides the page", await page.$eval("#qvn-root", (r) => r.hidden));
      await api.send({ put: [overlay(1, { title: "Back again" }), overlay(2, { style: "poll-bars" })] });
      await waitStatus(page, "live");
      await page.waitForFunction(
        () =>
          !document.getElementById("qvn-root").hidden &&
          document.querySelector("#qvn-root .qvn-title")?.textContent === "Back again",
      );
      check("the overlay shows again once it returns", true);
      check("no dialog opened", dialogs.length === 0, dialogs.join());
      // The GET right after the deletion answers 404: that is how the page learns it.
      const others = problems.filter(
        (text) => !/404 .*\/v1\/overlays\/1$/.test(text) && !text.endsWith("/v1/overlays/1"),
      );
      check("the live page raised no other error", others.length === 0, others.join("; "));
      await context.close();
    });

    await group("a 404 from the GET hides the page", async () => {
      const { context, page } = await newPage(browser);
      await page.goto(`${base}/overlay/99`);
      await waitStatus(page, "not_found");
      check("an unknown overlay is not found and hidden", await page.$eval("#qvn-root", (r) => r.hidden));
      await context.close();
    });

    await group("polling after three refused WebSocket attempts", async () => {
      await api.send({ ws: false });
      const { context, page, requests, problems } = await newPage(browser);
      const refused = (text) => text.includes("/ws' failed") && text.includes("503");
      await page.clock.install();
      await page.goto(`${base}/overlay/1`);
      const seen = [];
      const wsFailures = () => page.evaluate(() => document.documentElement.dataset.qvnStatus);
      for (const ms of [1300, 2500]) {
        await page.clock.runFor(ms);
        seen.push(await wsFailures());
      }
      await page.clock.runFor(4900);
      await waitStatus(page, "polling");
      check("three refused attempts give polling", true, seen.join(" > "));
      const gets = () => requests.filter((r) => r.url === `${base}/v1/overlays/1`).length;
      const before = gets();
      for (let i = 0; i < 3; i += 1) await page.clock.runFor(2000);
      await page.waitForFunction(() => true);
      const polled = gets() - before;
      check("a GET runs every 2 s while polling", polled >= 3 && polled <= 4, `${polled} GETs in 6 s`);
      await api.send({ ws: true });
      await page.clock.runFor(20000);
      await waitStatus(page, "live");
      const afterOpen = gets();
      await page.clock.runFor(6000);
      check("polling stops once the WebSocket is open", gets() - afterOpen <= 1, `${gets() - afterOpen} GETs`);
      const others = problems.filter((text) => !refused(text));
      check("the polling page raised no error but the refused upgrades", others.length === 0, others.join("; "));
      await context.close();
    });

    await group("demo mode never contacts the local API", async () => {
      const { context, page, requests, sockets, problems } = await newPage(browser);
      await page.goto(`${base}/overlay/0?demo=1&kind=top_likes&style=neon`);
      await page.waitForFunction(() => document.querySelectorAll("#qvn-root .qvn-row:not(.is-ph)").length > 0);
      check("the demo shows sample rows", (await status(page)) === "demo");
      const asked = requests.filter((r) => r.url.includes("/v1/"));
      check("no request reached the API", asked.length === 0, asked.map((r) => r.url).join());
      check("no WebSocket was opened", sockets.length === 0, sockets.join());
      check("the demo page raised no error", problems.length === 0, problems.join("; "));
      await context.close();
    });

    await group("a preview address of a saved overlay stays in demo mode", async () => {
      const { context, page, requests, sockets, problems } = await newPage(browser);
      const cfg = Buffer.from(
        JSON.stringify({
          kind: "chat_poll",
          style: "poll-bars",
          accent: "ffffff",
          lang: "en",
          params: { question: "Pizza or sushi?", options: ["Pizza", "Sushi"], timed: false },
        }),
      ).toString("base64url");
      // Overlay 1 exists on the API; the preview shows the address's values, not its data.
      await page.goto(`${base}/overlay/1?demo=1&style=poll-cards&cfg=${cfg}`);
      await page.waitForFunction(() =>
        /Sushi/.test(document.querySelector("#qvn-root[data-kind=chat_poll]")?.textContent ?? ""),
      );
      const shown = await page.$eval("#qvn-root", (root) => ({
        status: document.documentElement.dataset.qvnStatus,
        style: root.dataset.style,
        question: root.querySelector(".qvn-title")?.textContent ?? "",
        ink: root.style.getPropertyValue("--accent-ink"),
        lang: document.documentElement.lang,
      }));
      check(
        "the address's kind, parameters and language are shown, a direct style winning over cfg",
        shown.status === "demo" &&
          shown.style === "poll-cards" &&
          shown.question === "Pizza or sushi?" &&
          shown.lang === "en",
        JSON.stringify(shown),
      );
      check("a white accent gets dark ink", shown.ink === "#111", shown.ink);
      await page.screenshot({ path: join(artifacts, "overlay-preview.png") });
      const asked = requests.filter((r) => r.url.includes("/v1/"));
      check(
        "the preview asked the API nothing",
        asked.length === 0 && sockets.length === 0,
        asked.map((r) => r.url).join(),
      );
      check("the preview page raised no error", problems.length === 0, problems.join("; "));
      await context.close();
    });

    await group("a design that does not serve the kind falls back", async () => {
      const { context, page } = await newPage(browser);
      await page.goto(`${base}/overlay/2`);
      await waitStatus(page, "live");
      await page.waitForSelector("#qvn-root[data-style]");
      const style = await page.$eval("#qvn-root", (r) => r.dataset.style);
      check("the first design listing the kind is used", style === "neon", style);
      await context.close();
    });

    await group("a design shown again still restyles its family's base sheet", async () => {
      const { context, page, problems } = await newPage(browser);
      const king = (style) => overlay(4, { kind: "live_king", style });
      const crownEms = async (style) => {
        await api.send({ put: [king(style)] });
        await page.waitForFunction((want) => document.getElementById("qvn-root")?.dataset.style === want, style);
        return page.$eval("#qvn-root .kg-crown", (crown) => {
          const cs = getComputedStyle(crown);
          return parseFloat(cs.width) / parseFloat(cs.fontSize);
        });
      };
      await api.send({ put: [king("king-banner")] });
      await page.goto(`${base}/overlay/4`);
      await waitStatus(page, "live");
      const first = await crownEms("king-banner");
      const medal = await crownEms("king-medal");
      const again = await crownEms("king-banner");
      check(
        "the banner's crown is 2 em wide each time it is shown, over the base sheet's 3 em",
        Math.abs(first - 2) < 0.01 && Math.abs(again - 2) < 0.01 && medal > 0,
        `${first} ${medal} ${again}`,
      );
      check("switching designs raised no error", problems.length === 0, problems.join("; "));
      await context.close();
    });

    await group("the CDN-hosted page reloads once for a newer package", async () => {
      await api.send({ put: [overlay(3, { pkg: { channel: "stable", source: "cdn", version: "1.3.0" } })] });
      const { context, page, problems } = await newPage(browser);
      const loads = () => cdn.requests.filter((p) => p === "/hosted.html").length;
      await page.goto(`${cdn.origin}/hosted.html`);
      await page.waitForFunction(
        () => document.documentElement.dataset.qvnStatus === "live" && sessionStorage.getItem("qvn-reload") !== null,
      );
      await api.send(gift({ user_id: "5", nickname: "Eve" }, 7));
      await page.waitForFunction(() =>
        [...document.querySelectorAll("#qvn-root .qvn-name")].some((n) => n.textContent === "Eve"),
      );
      check("the page reloaded exactly once", loads() === 2, `${loads()} loads`);
      await api.send(gift({ user_id: "6", nickname: "Fay" }, 9));
      await page.waitForFunction(() =>
        [...document.querySelectorAll("#qvn-root .qvn-name")].some((n) => n.textContent === "Fay"),
      );
      check("not again within 60 s", loads() === 2, `${loads()} loads`);
      await page.evaluate(() => sessionStorage.setItem("qvn-reload", String(Date.now() - 61_000)));
      const reloaded = page.waitForEvent("load");
      await api.send(gift({ user_id: "7", nickname: "Gus" }, 11));
      await reloaded;
      check("and again once 60 s have passed", loads() === 3, `${loads()} loads`);
      check("the hosted page raised no error", problems.length === 0, problems.join("; "));
      await context.close();
    });
  } finally {
    await browser.close();
    api.stop();
    cdn.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
