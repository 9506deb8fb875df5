// ui/e2e/run_games.mjs - the games screens on the real agent (headless, test bridge) over
// quorvane-standins, in Debian's Chromium: the signed-in demo user sees the catalogue without its
// GTA V game (the flag games_gta is off), installs the demo game's web kit from the kit CDN
// stand-in while the card shows its progress, loads the kit's page from the agent's local API port,
// uninstalls it (the page is then 404), and pages through the demo live's game sessions.
// Screenshots go to ui/test-artifacts (games.png, games-installed.png, game-sessions.png). The
// agent's home and output stay when a check fails.
//
// Usage: node e2e/run_games.mjs (after npm run build). QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM
// override build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM
// overrides /usr/bin/chromium.
import { get } from "node:http";
import { createServer } from "node:net";
import { join } from "node:path";
import { agentPage, launchChromium, pageThrough } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 180_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kInstallMs = 60_000; // from the click to the installed kit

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

// The status and body of a GET.
const fetchPage = (url) =>
  new Promise((resolve, reject) => {
    get(url, (response) => {
      let body = "";
      response.setEncoding("utf8");
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => resolve({ status: response.statusCode, body }));
    }).on("error", reject);
  });

const cardsByPlatform = (page) =>
  page.$$eval("[data-testid=game-card]", (cards) => cards.map((card) => card.dataset.platform));

async function signIn(page, facts) {
  await page.waitForSelector("[data-testid=login-page]");
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
  await page.waitForSelector("[data-testid=home-steps-games]");
  check("the home screen leads to the games", true);
}

async function catalogue(page) {
  await page.click("nav a[data-screen=games]");
  await page.waitForSelector("[data-testid=games-page][data-loading=false] [data-testid=game-card]");
  const platforms = await cardsByPlatform(page);
  const filters = await page.$$eval("[data-testid^=games-filter-]", (buttons) =>
    buttons.map((button) => button.dataset.testid),
  );
  check(
    "with games_gta off the catalogue shows no GTA V game and offers no GTA V filter",
    platforms.join(",") === "roblox,web" && !filters.includes("games-filter-gta"),
    `${platforms.join(",")}; ${filters.join(",")}`,
  );
  await page.click("[data-testid=games-filter-web]");
  // The filtered list loads anew: wait for its cards, not for the moment it has none.
  await page.waitForFunction(() => {
    const cards = [...document.querySelectorAll("[data-testid=game-card]")];
    return cards.length > 0 && cards.every((card) => card.dataset.platform === "web");
  });
  check("the web filter keeps the web game", (await cardsByPlatform(page)).join(",") === "web");
  await page.screenshot({ path: join(artifacts, "games.png"), fullPage: true });
}

// The card's kit panel, followed through every status and progress phase it shows.
async function installWebKit(page, agent, facts) {
  const card = `[data-testid=game-card][data-game='${facts.QV_DEMO_GAME_ID}']`;
  await page.waitForSelector(`${card} [data-testid=kit-panel][data-status=available]`);
  await page.evaluate((selector) => {
    window.__qvKitSeen = [];
    const note = () => {
      const panel = document.querySelector(`${selector} [data-testid=kit-panel]`);
      const progress = panel?.querySelector("[data-testid=kit-progress]");
      const seen = `${panel?.dataset.status}${progress ? `:${progress.dataset.phase}` : ""}`;
      if (window.__qvKitSeen.at(-1) !== seen) window.__qvKitSeen.push(seen);
    };
    new MutationObserver(note).observe(document.querySelector(selector), {
      attributes: true,
      childList: true,
      subtree: true,
    });
  }, card);
  await page.click(`${card} [data-testid=kit-install]`);
  await page.waitForSelector(`${card} [data-testid=kit-panel][data-status=installed]`, { timeout: kInstallMs });
  const seen = await page.evaluate(() => window.__qvKitSeen);
  const fromInstall = seen.slice(seen.findIndex((s) => s.startsWith("installing:")));
  check(
    "the web kit installs while its card shows the progress, then shows it installed",
    fromInstall.length > 1 &&
      fromInstall.slice(0, -1).every((s) => s.startsWith("installing:")) &&
      fromInstall.at(-1) === "installed",
    seen.join(" "),
  );
  await page.screenshot({ path: join(artifacts, "games-installed.png"), fullPage: true });

  const [kit] = okOrThrow("kits_list", await agent.invoke("kits_list", {}));
  return kit;
}

async function kitPage(page, agent, facts, port) {
  const kit = await installWebKit(page, agent, facts);
  const address = `http://127.0.0.1:${port}/kits/${kit.slug}/${kit.entry}`;
  const served = await fetchPage(address);
  const browser = page.context();
  const game = await browser.newPage();
  let title = "";
  try {
    const shown = await game.goto(address);
    title = `${shown?.status()} ${await game.title()}`;
  } finally {
    await game.close();
  }
  check(
    "the kit's page loads from the agent's local API port",
    served.status === 200 && title.startsWith("200 "),
    `${address}: ${served.status}, ${title}`,
  );

  const card = `[data-testid=game-card][data-game='${facts.QV_DEMO_GAME_ID}']`;
  await page.click(`${card} [data-testid=kit-uninstall]`);
  await page.waitForSelector(`${card} [data-testid=kit-removed]`);
  await page.waitForSelector(`${card} [data-testid=kit-panel][data-status=available]`);
  const gone = await fetchPage(address);
  check("after the uninstall the kit's page is 404", gone.status === 404, `${gone.status}`);
}

async function sessions(page) {
  await page.click("nav a[data-screen=game_sessions]");
  await page.waitForSelector("[data-testid=game-session-active]");
  const { pages, all } = await pageThrough(
    page,
    "[data-testid=game-session]",
    "[data-testid=game-sessions-more]",
    "session",
  );
  check(
    "the demo live's game sessions come page by page until the last",
    pages.join(",") === "2,4,5" && new Set(all).size === all.length,
    pages.join(","),
  );
  await page.screenshot({ path: join(artifacts, "game-sessions.png"), fullPage: true });
}

async function inBrowser(agent, server, facts) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    const port = await freePort();
    okOrThrow("settings_set_local_api_port", await agent.invoke("settings_set_local_api_port", { port }));
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await group("sign-in", () => signIn(page, facts));
    await group("catalogue", () => catalogue(page));
    await group("web kit", () => kitPage(page, agent, facts, port));
    await group("game sessions", () => sessions(page));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await runOverStandins(
    { name: "games", standinsProgram, uiDist: join(ui, "dist"), artifacts, runMs: kRunMs, startMs: kStartMs },
    ({ facts, server, signal }) =>
      withStandinsAgent(agentProgram, facts, { startMs: kStartMs, quitMs: kQuitMs, signal }, (agent) =>
        group("the games screens in the page", () => inBrowser(agent, server, facts)),
      ),
  );
}

runChecks(main);
