// ui/e2e/run_updates_mandatory.mjs - a mandatory update on the real agent (headless, test bridge)
// over quorvane-standins, in Debian's Chromium. With the cloud's minimum above the running version
// from the start, the page shows the mandatory screen in place of every screen with the minimum it
// names; the agent's attempt fails here (this agent is not installed where it could replace
// itself) and waits to retry, and "update now" starts the next attempt at once. With the demo user
// signed in and observing the stand-ins' live, a minimum the cloud raises later (the announcement
// makes the agent read its state again) sets the live deadline about 5 minutes ahead, counted down
// on the screen, and "update now" ends that wait with an attempt. Screenshots go to
// ui/test-artifacts (updates-mandatory-*.png). The agents' homes and output stay when a check fails.
//
// Usage: node e2e/run_updates_mandatory.mjs (after npm run build). QV_AGENT_PROGRAM and
// QV_STANDINS_PROGRAM override build/app/main/quorvane-agent and
// build/testing/standins/quorvane-standins; CHROMIUM overrides /usr/bin/chromium.
import { join } from "node:path";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 300_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kAttemptMs = 60_000; // from the policy to the end of a failed attempt
const kLiveMs = 90_000; // until the capture streams
const kGraceS = 300; // how long a mandatory update waits for a live
const kRequired = "0.1.45000";

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

// A control of the stand-ins: `method` on `path` with `body`, which must answer 200.
async function control(facts, method, path, body = {}) {
  const answer = await fetch(new URL(path, facts.QV_API_BASE_URL), {
    method,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (answer.status !== 200) throw new Error(`${method} ${path}: ${answer.status}`);
}

const requireVersion = (facts, min) =>
  control(facts, "PUT", "/standins/update-policy", { min_supported_version: min, latest_version: kRequired });

// Resolves with the first update state after now for which `wanted(state)` holds.
function nextState(agent, wanted, ms) {
  return new Promise((done, fail) => {
    const timer = setTimeout(() => {
      unlisten();
      fail(new Error(`no such update state within ${ms} ms`));
    }, ms);
    const unlisten = agent.listen((event, payload) => {
      if (event !== "updates://state" || !wanted(payload)) return;
      clearTimeout(timer);
      unlisten();
      done(payload);
    });
  });
}

async function withPage(agent, server, steps) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await steps(page);
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

// "Update now" during a wait: the next update state is the attempt's check, the wait gone.
async function forceNow(agent, page) {
  const attempt = nextState(
    agent,
    (s) => s.state.kind === "checking" && s.mandatory?.live_deadline_at === null && s.mandatory?.retry_secs === null,
    kStepMs,
  );
  const clicked = Date.now();
  await page.click("[data-testid=mandatory-force-now]");
  await attempt;
  return Date.now() - clicked;
}

async function requiredFromTheStart(agent, server) {
  await withPage(agent, server, async (page) => {
    await page.waitForSelector("[data-testid=mandatory-screen]");
    const versions = await page.textContent("[data-testid=mandatory-versions]");
    check(
      "a minimum above the running version shows the mandatory screen in place of the sign-in",
      versions.includes("(0.1.44153)") &&
        versions.includes(kRequired) &&
        (await page.$("[data-testid=login-page]")) === null,
      versions,
    );
    const state = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check(
      "the agent names the minimum and, off the air, no live deadline",
      state.mandatory?.min_version === kRequired && state.mandatory.live_deadline_at === null,
      JSON.stringify(state.mandatory),
    );
    await page.waitForSelector("[data-testid=mandatory-retry]", { timeout: kAttemptMs });
    const retry = await page.textContent("[data-testid=mandatory-retry]");
    check("the failed attempt waits to retry, counted down", /dentro de \d+ s\.$/.test(retry), retry);
    await page.screenshot({ path: join(artifacts, "updates-mandatory-retry.png"), fullPage: true });
    const took = await forceNow(agent, page);
    check("update now starts the next attempt at once", took < 10_000, `${took} ms`);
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
}

async function requiredDuringALive(agent, server, facts) {
  await withPage(agent, server, async (page) => {
    await signInAndObserve(page, facts);
    const live = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check("the observed live is on air for the update service", live.live_active === true && live.mandatory === null);

    const deadline = nextState(agent, (s) => typeof s.mandatory?.live_deadline_at === "string", kStepMs);
    await requireVersion(facts, kRequired);
    await control(facts, "POST", "/standins/releases/announce");
    const ahead = Date.parse((await deadline).mandatory.live_deadline_at) - Date.now();
    check(
      "during the live the deadline is about 5 minutes ahead",
      ahead > (kGraceS - 20) * 1000 && ahead <= kGraceS * 1000,
      `${ahead} ms`,
    );
    await page.waitForSelector("[data-testid=mandatory-live-deadline]");
    const seconds = Number(await page.getAttribute("[data-testid=mandatory-live-deadline]", "data-seconds"));
    const shown = await page.textContent("[data-testid=mandatory-live-deadline]");
    check(
      "the screen counts down to it",
      seconds > kGraceS - 30 && seconds <= kGraceS && shown.includes(`dentro de ${Math.floor(seconds / 60)}:`),
      shown,
    );
    await page.screenshot({ path: join(artifacts, "updates-mandatory-live.png"), fullPage: true });
    const took = await forceNow(agent, page);
    check("update now ends the wait for the live with an attempt", took < 10_000, `${took} ms`);
  });
}

async function main() {
  await runOverStandins(
    {
      name: "updates-mandatory",
      standinsProgram,
      uiDist: join(ui, "dist"),
      artifacts,
      runMs: kRunMs,
      startMs: kStartMs,
    },
    async ({ facts, server, signal }) => {
      const options = { startMs: kStartMs, quitMs: kQuitMs, signal };
      await requireVersion(facts, kRequired);
      await withStandinsAgent(agentProgram, facts, options, (agent) =>
        group("required from the start", () => requiredFromTheStart(agent, server)),
      );
      await requireVersion(facts, "0.1.0");
      await withStandinsAgent(agentProgram, facts, options, (agent) =>
        group("required during a live", () => requiredDuringALive(agent, server, facts)),
      );
    },
  );
}

runChecks(main);
