// ui/e2e/run_demo.mjs - the demo run as a newcomer makes it, in Debian's Chromium: quorvane-standins
// serves the cloud and the TikTok web on 127.0.0.1, the real agent (headless, test bridge) is
// pointed at both, and the built UI (ui/dist) signs in with the account the stand-ins print and
// captures their live as an observer. Checks the live screen against the real capture: events in
// the feed and the counters, the feed in view at 1280x800 and at the 800x640 minimum, the
// "no TikTok session" notice gone after a stop, and a new capture counting from zero until its
// live opens. The overlay page hosted by the overlay CDN stand-in, on the CDN's origin, reads a saved
// overlay from the agent and shows the live's gifts, while a page of another origin is refused.
// Screenshots go to ui/test-artifacts (demo-login.png, demo-home.png, demo-live.png,
// demo-live-800x640.png, demo-overlay-cdn.png). The agent's home and output stay when a check fails.
//
// Usage: node e2e/run_demo.mjs (after npm run build). QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM
// override build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM
// overrides /usr/bin/chromium.
import { get } from "node:http";
import { createServer } from "node:net";
import { join } from "node:path";
import { WebSocket } from "ws";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 240_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kLiveMs = 90_000; // until the capture streams and its events arrive

// The counters the banner shows, as numbers.
const counters = (page) =>
  page.$$eval("[data-testid=capture-counters] [data-counter]", (items) =>
    Object.fromEntries(items.map((item) => [item.dataset.counter, Number(item.querySelector("dd").textContent)])),
  );

async function signIn(page, facts) {
  await page.waitForSelector("[data-testid=login-page]");
  await page.screenshot({ path: join(artifacts, "demo-login.png") });
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
  const session = await page.textContent("[data-testid=session]");
  check(
    "the seeded account signs in through the cloud stand-in",
    session?.includes(facts.QV_DEMO_EMAIL) === true,
    session ?? "",
  );
  await page.screenshot({ path: join(artifacts, "demo-home.png") });
}

async function observeTheLive(page, facts) {
  await page.click("nav a[data-screen=live]");
  await page.waitForSelector("[data-testid=capture-status][data-state=idle]");
  await page.waitForSelector("[data-testid=capture-observer-allowed][data-allowed=true]", { timeout: kLiveMs });
  await page.check("input[name=capture-mode][value=observer]");
  await page.fill("#capture-handle", `@${facts.QV_DEMO_LIVE}`);
  await page.click("[data-testid=capture-start]");
  await page.waitForSelector("[data-testid=capture-status][data-state=streaming]", { timeout: kLiveMs });
  check(
    "the observer capture of the stand-ins' live streams",
    (await page.textContent("[data-testid=capture-live]")) === `En directo: @${facts.QV_DEMO_LIVE}`,
  );
  await page.waitForFunction(
    () => {
      const types = new Set(
        [...document.querySelectorAll("[data-testid=capture-feed] li")].map((li) => li.dataset.type),
      );
      return types.has("gift") && types.has("comment") && types.has("like");
    },
    null,
    { timeout: kLiveMs },
  );
  const seen = await counters(page);
  check(
    "gifts, comments and likes of the live reach the feed and the counters",
    seen.gifts > 0 && seen.comments > 0 && seen.likes > 0,
    JSON.stringify(seen),
  );
  await page.screenshot({ path: join(artifacts, "demo-live.png") });
  for (const size of [
    { width: 1280, height: 800 },
    { width: 800, height: 640 },
  ]) {
    await page.setViewportSize(size);
    const top = await page.$eval("[data-testid=capture-feed] li", (li) => li.getBoundingClientRect().top);
    check(`at ${size.width}x${size.height} the newest activity is in view`, top >= 0 && top < size.height, String(top));
  }
  await page.screenshot({ path: join(artifacts, "demo-live-800x640.png") });
  await page.setViewportSize({ width: 1280, height: 800 });
}

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

// A port on 127.0.0.1 that nothing listens on, for the agent's local API.
async function freePort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

// Waits, at most kStepMs, until the agent has fetched the agent state once.
async function agentStateFetched(agent) {
  const until = Date.now() + kStepMs;
  for (;;) {
    const status = okOrThrow("state_status", await agent.invoke("state_status"));
    if (status.state_version !== null) return;
    if (Date.now() > until) throw new Error(`the agent state was never fetched: ${JSON.stringify(status)}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

// The CORS header of the snapshot asked for with `origin`, and the status of a WebSocket opened
// with it (101 once it opens).
const corsHeader = (url, origin) =>
  new Promise((resolve, reject) => {
    get(url, { headers: { Origin: origin } }, (response) => {
      response.resume();
      resolve(response.headers["access-control-allow-origin"] ?? null);
    }).on("error", reject);
  });
const socketStatus = (url, origin) =>
  new Promise((resolve) => {
    const socket = new WebSocket(url, { origin });
    socket.on("open", () => {
      socket.close();
      resolve(101);
    });
    socket.on("unexpected-response", (_, response) => {
      response.resume();
      resolve(response.statusCode);
    });
    socket.on("error", () => resolve(0));
  });

// The overlay CDN's hosted page on its own origin, pointed at the agent's local API on a port of
// this run, shows the gifts of the observed live; a page of another origin (the UI's server) can
// read neither the snapshot nor the WebSocket.
async function overlayFromTheCdn(browser, agent, server, facts) {
  // Overlays are switched on by the agent state, which the agent fetches 2 s after the sign-in.
  await agentStateFetched(agent);
  const port = await freePort();
  okOrThrow("settings_set_local_api_port", await agent.invoke("settings_set_local_api_port", { port }));
  const saved = okOrThrow(
    "overlays_save",
    await agent.invoke("overlays_save", {
      overlay: { id: 0, name: "Regalos", kind: "top_gifters", style: "neon", title: "", count: 3 },
    }),
  );
  const id = saved.items.at(-1).id;
  const cdn = new URL(facts.QV_OVERLAY_CDN_BASE_URL).origin;
  const snapshotUrl = `http://127.0.0.1:${port}/v1/overlays/${id}`;
  const socketUrl = `ws://127.0.0.1:${port}/v1/overlays/${id}/ws`;

  const context = await browser.newContext({ viewport: { width: 440, height: 680 } });
  context.setDefaultTimeout(kStepMs);
  try {
    const page = await context.newPage();
    const problems = [];
    const files = [];
    const snapshots = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("response", (response) => {
      if (response.url().startsWith(`${cdn}/pkg/`)) files.push(response.status());
      if (response.url() === snapshotUrl) snapshots.push(response.headers()["access-control-allow-origin"] ?? null);
    });
    await page.goto(`${cdn}/overlay/${id}?port=${port}&debug=1`);
    await page.waitForFunction(
      () => document.querySelectorAll("#qvn-root .qvn-row:not(.is-ph) .qvn-name").length > 0,
      null,
      { timeout: kLiveMs },
    );
    const names = await page.$$eval("#qvn-root .qvn-row:not(.is-ph) .qvn-name", (nodes) =>
      nodes.map((node) => node.textContent),
    );
    const debug = await page.textContent(".qvn-debug");
    check(
      "the CDN's hosted page loads the package files from the CDN and shows the live's gifters",
      files.length > 0 && files.every((status) => status === 200) && names.every((name) => name !== ""),
      `${files.length} files, gifters ${JSON.stringify(names)}`,
    );
    check(
      "its snapshot carries a CORS header for the CDN's origin and its WebSocket is live",
      snapshots.length > 0 && snapshots.every((header) => header !== null) && debug.startsWith("live"),
      `${JSON.stringify(snapshots)}, ${debug}`,
    );
    check("the hosted page raised no error", problems.length === 0, problems.join(" | "));
    await page.screenshot({ path: join(artifacts, "demo-overlay-cdn.png") });

    const other = await context.newPage();
    await other.goto(`${server.url}/`);
    const reached = await other.evaluate(
      ([snapshot, socket]) =>
        Promise.all([
          fetch(snapshot).then(
            () => "read",
            () => "refused",
          ),
          new Promise((done) => {
            const ws = new WebSocket(socket);
            ws.onopen = () => done("open");
            ws.onclose = () => done("refused");
          }),
        ]),
      [snapshotUrl, socketUrl],
    );
    const otherOrigin = new URL(server.url).origin;
    const [header, status] = [await corsHeader(snapshotUrl, otherOrigin), await socketStatus(socketUrl, otherOrigin)];
    check(
      "a page of another origin reads neither the snapshot nor the WebSocket",
      reached.join(",") === "refused,refused" && header === null && status === 403,
      `${reached.join(",")}, CORS header ${header}, WebSocket ${status}`,
    );
  } finally {
    await context.close();
  }
}

// A stop leaves no running-capture notice behind, and the next capture counts from zero until its
// live opens: the counters are read at every state the banner passes through.
async function stopAndStartAgain(page, facts) {
  const noticeWhileRunning = (await page.$("[data-testid=capture-no-session]")) !== null;
  await page.click("[data-testid=capture-stop]");
  await page.waitForSelector("[data-testid=capture-status][data-state=idle]");
  check(
    "the notice of a running capture without a TikTok session goes with the stop",
    noticeWhileRunning && (await page.$("[data-testid=capture-no-session]")) === null,
    `shown while running: ${noticeWhileRunning}`,
  );
  const before = await counters(page);
  await page.evaluate(() => {
    window.__qvDemoStates = [];
    const banner = document.querySelector("[data-testid=capture-status]");
    const note = () => {
      const state = banner.dataset.state;
      const gifts = Number(banner.querySelector("[data-counter=gifts] dd").textContent);
      const last = window.__qvDemoStates.at(-1);
      if (last === undefined || last.state !== state) window.__qvDemoStates.push({ state, gifts });
    };
    new MutationObserver(note).observe(banner, {
      attributes: true,
      childList: true,
      subtree: true,
      characterData: true,
    });
  });
  await page.fill("#capture-handle", `@${facts.QV_DEMO_LIVE}`);
  await page.click("[data-testid=capture-start]");
  await page.waitForSelector("[data-testid=capture-status][data-state=streaming]", { timeout: kLiveMs });
  const states = await page.evaluate(() => window.__qvDemoStates);
  const starting = states.filter((s) => s.state !== "idle" && s.state !== "streaming");
  check(
    "a new capture shows zero counters until its live opens",
    before.gifts > 0 && starting.length > 0 && starting.every((s) => s.gifts === 0),
    `before ${before.gifts}, then ${JSON.stringify(states)}`,
  );
  await page.click("[data-testid=capture-stop]");
  await page.waitForSelector("[data-testid=capture-status][data-state=idle]");
}

async function inBrowser(agent, server, facts) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await group("sign-in", () => signIn(page, facts));
    await group("live", () => observeTheLive(page, facts));
    await group("the overlay page on the overlay CDN", () => overlayFromTheCdn(browser, agent, server, facts));
    await group("stop and start again", () => stopAndStartAgain(page, facts));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await runOverStandins(
    { name: "demo", standinsProgram, uiDist: join(ui, "dist"), artifacts, runMs: kRunMs, startMs: kStartMs },
    ({ facts, server, signal }) =>
      withStandinsAgent(agentProgram, facts, { startMs: kStartMs, quitMs: kQuitMs, signal }, (agent) =>
        group("the demo in the page", () => inBrowser(agent, server, facts)),
      ),
  );
}

runChecks(main);
