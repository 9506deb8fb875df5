// ui/e2e/run_roblox.mjs - the roblox screen in Debian's Chromium against the real agent (headless,
// test bridge) and quorvane-standins: the stand-in cloud's hello pairs its Roblox game, the agent
// observes the stand-ins' live, and the screen shows the game's upload active beside its cloud
// mailbox with the live's events in it. Opening the screen asks the cloud for the mailboxes once,
// leaving it stops the requests, and after a minute of failed requests the stale banner shows.
// Screenshots go to ui/test-artifacts (roblox.png, roblox-stale.png). The agent's home and output
// stay when a check fails.
//
// Usage: node e2e/run_roblox.mjs (after npm run build). QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM
// override build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM
// overrides /usr/bin/chromium.
import { join } from "node:path";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 420_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kLiveMs = 90_000; // until the capture streams and the cloud confirmed its live
const kPollMs = 30_000; // the agent's refresh period while the screen is shown
const kStaleMs = 60_000; // failures for this long make the view stale

// What the stand-in cloud's Roblox side has seen: {mailbox_requests, batches, events}.
async function robloxSeen(facts) {
  const answer = await fetch(`${facts.QV_API_BASE_URL}/_standin/roblox`);
  return answer.json();
}

async function failMailboxes(facts, failing) {
  await fetch(`${facts.QV_API_BASE_URL}/_standin/roblox/mailboxes`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ failing }),
  });
}

async function signInAndObserve(page, facts) {
  await page.waitForSelector("[data-testid=login-page]");
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
  await page.click("nav a[data-screen=live]");
  await page.waitForSelector("[data-testid=capture-observer-allowed][data-allowed=true]", { timeout: kLiveMs });
  await page.check("input[name=capture-mode][value=observer]");
  await page.fill("#capture-handle", `@${facts.QV_DEMO_LIVE}`);
  await page.click("[data-testid=capture-start]");
  await page.waitForSelector("[data-testid=capture-status][data-state=streaming]", { timeout: kLiveMs });
  check("the observer capture of the stand-ins' live streams", true);
}

async function theScreen(page, facts) {
  const game = `[data-testid=roblox-game][data-game-id="${facts.QV_DEMO_ROBLOX_GAME_ID}"]`;
  const before = (await robloxSeen(facts)).mailbox_requests;
  await page.click("nav a[data-screen=roblox]");
  await page.waitForSelector(game);
  const opened = (await robloxSeen(facts)).mailbox_requests;
  check("opening the screen asks the cloud for the mailboxes once", opened === before + 1, `${before} -> ${opened}`);
  await page.waitForSelector(
    `[data-testid=roblox-status-game][data-game-id="${facts.QV_DEMO_ROBLOX_GAME_ID}"][data-state=active]`,
  );
  check("the hello paired the stand-ins' Roblox game and its upload is active", true);

  // The live's events reach the mailbox once the cloud confirmed the live (its next heartbeat);
  // the screen shows them at its next refresh.
  const pendingSelector = `${game} [data-testid=roblox-game-pending]`;
  await page
    .waitForFunction((selector) => Number(document.querySelector(selector)?.dataset.events) > 0, pendingSelector, {
      timeout: kLiveMs + kPollMs,
    })
    .catch(() => undefined);
  const pending = Number(await page.getAttribute(pendingSelector, "data-events"));
  check("the live's events fill the game's mailbox", pending > 0, `pending ${pending}`);
  check(
    "the game shows its local upload active and the Roblox server that took it",
    (await page.getAttribute(game, "data-local-state")) === "active" &&
      (await page.textContent(`${game} [data-testid=roblox-game-server]`)) === "Servidor de 261 · primero en entrar",
  );
  const ack = await page.textContent(`${game} [data-testid=roblox-game-ack]`);
  check("with the time of its last acknowledgement", ack?.startsWith("Último ack: ") === true, ack ?? "");
  await page.screenshot({ path: join(artifacts, "roblox.png") });

  await page.click("nav a[data-screen=home]");
  await page.waitForSelector("[data-testid=home-page]");
  const left = (await robloxSeen(facts)).mailbox_requests;
  await page.waitForTimeout(kPollMs + 2_000);
  const later = (await robloxSeen(facts)).mailbox_requests;
  check("once the screen is left the agent asks nothing more", later === left, `${left} -> ${later}`);

  await failMailboxes(facts, true);
  await page.click("nav a[data-screen=roblox]");
  await page.waitForSelector("[data-testid=roblox-stale]", { timeout: kStaleMs + kPollMs + kStepMs });
  const banner = await page.textContent("[data-testid=roblox-stale]");
  check(
    "after a minute of failed requests the stale banner shows the time of the last good data",
    banner?.startsWith("Datos desactualizados · Último dato recibido a las ") === true,
    banner ?? "",
  );
  check("the last good mailbox stays on the screen", (await page.$(game)) !== null);
  await page.screenshot({ path: join(artifacts, "roblox-stale.png") });
  await failMailboxes(facts, false);
}

async function inBrowser(agent, server, facts) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await group("sign-in and live", () => signInAndObserve(page, facts));
    await group("roblox screen", () => theScreen(page, facts));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await runOverStandins(
    { name: "roblox", standinsProgram, uiDist: join(ui, "dist"), artifacts, runMs: kRunMs, startMs: kStartMs },
    ({ facts, server, signal }) =>
      withStandinsAgent(agentProgram, facts, { startMs: kStartMs, quitMs: kQuitMs, signal }, (agent) =>
        group("the roblox screen in the page", () => inBrowser(agent, server, facts)),
      ),
  );
}

runChecks(main);
