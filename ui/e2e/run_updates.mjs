// ui/e2e/run_updates.mjs - updates on the real agent (headless, test bridge) over quorvane-standins,
// in Debian's Chromium. The signed-in demo user turns automatic checks off and checks now: the
// stand-ins' newer agent is announced in the notice dialog, which postpones it. After a restart on
// the same data the banner offers it again without a dialog and automatic checks are still off;
// with the user's flag "agent_auto_update" switched on, "check now" downloads the package with its
// progress, verifies it and goes on to install it ("installing"), which the installation refuses,
// the stand-ins' package being no agent package (error {server}), leaving the current version as it
// was. An agent that trusts another key ends that download in the phase error {signature}. The
// agent runs from a prefix laid out as `cmake --install` lays it out (a version folder behind the
// "current" link), since only an installed agent can replace itself. Screenshots go to
// ui/test-artifacts (updates-*.png). The agents' homes and output stay when a check fails.
//
// Usage: node e2e/run_updates.mjs (after npm run build). QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM
// override build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM
// overrides /usr/bin/chromium.
import { execFileSync } from "node:child_process";
import { chmod, copyFile, cp, mkdir, readFile, readlink, symlink } from "node:fs/promises";
import { request } from "node:http";
import { dirname, join } from "node:path";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { allPassed, check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 240_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kDownloadMs = 60_000; // from "check now" to the end of the download
const kRunningVersion = "0.1.44153";

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

// Switches the stand-in user's "agent_auto_update" flag.
const setAutoUpdateFlag = (base, enabled) =>
  new Promise((done, fail) => {
    const body = JSON.stringify({ enabled });
    const url = new URL("/standins/flags/agent_auto_update", base);
    const sent = request(url, { method: "PUT", headers: { "Content-Type": "application/json" } }, (answer) => {
      answer.resume();
      answer.on("end", () => (answer.statusCode === 200 ? done() : fail(new Error(`flag: ${answer.statusCode}`))));
    });
    sent.on("error", fail);
    sent.end(body);
  });

// The agent's program in a prefix laid out as `cmake --install` lays it out: its own version folder
// and the "current" link naming it.
async function installAgent(folder) {
  const root = join(folder, "prefix", "lib", "quorvane");
  const bin = join(root, "versions", kRunningVersion, "bin");
  await mkdir(bin, { recursive: true });
  const program = join(bin, "quorvane-agent");
  await copyFile(agentProgram, program);
  await chmod(program, 0o755);
  await symlink(`versions/${kRunningVersion}`, join(root, "current"));
  return { program, current: join(root, "current") };
}

// A minisign public-key file of a key nobody signs updates with, as the agent's setting.
async function strangerKey(folder) {
  execFileSync("minisign", ["-G", "-W", "-p", join(folder, "stranger.pub"), "-s", join(folder, "stranger.key")], {
    stdio: "ignore",
  });
  return Buffer.from(await readFile(join(folder, "stranger.pub"))).toString("base64");
}

// Signs the demo user in, unless the agent kept the session of an earlier run.
async function signIn(page, facts) {
  await page.waitForSelector("[data-testid=login-page], [data-testid=home-page]");
  if ((await page.$("[data-testid=login-page]")) === null) return;
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
}

async function openUpdatesSettings(page) {
  await page.click("nav a[data-screen=settings]");
  await page.click("[role=tab]:has-text('Actualizaciones')");
  await page.waitForSelector("[data-testid=updates-section]");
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

async function announceAndPostpone(agent, server, facts) {
  await withPage(agent, server, async (page) => {
    await signIn(page, facts);
    await openUpdatesSettings(page);
    await page.click("[data-testid=updates-auto-check]");
    await page.waitForFunction(() => !document.querySelector("[data-testid=updates-auto-check]").checked);
    await page.click("[data-testid=updates-check-now]");
    await page.waitForSelector("[data-testid=update-dialog]");
    const offered = await page.textContent("[data-testid=update-dialog-version]");
    check("check now announces the stand-ins' release in the dialog", offered.includes("0.1.45000"), offered);
    await page.screenshot({ path: join(artifacts, "updates-notice.png"), fullPage: true });
    await page.click("[data-testid=update-postpone]");
    await page.waitForSelector("[data-testid=update-dialog]", { state: "detached" });
    const state = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check(
      "postpone closes the dialog and the release is postponed",
      state.state.kind === "postponed" && state.auto_check === false,
      JSON.stringify(state),
    );
  });
}

async function afterRestart(agent, server, facts, installed) {
  await withPage(agent, server, async (page) => {
    await page.evaluate(() => {
      window.__qvDialogs = 0;
      new MutationObserver(() => {
        if (document.querySelector("[data-testid=update-dialog]")) window.__qvDialogs += 1;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await signIn(page, facts);
    const banner = await page.textContent("[data-testid=update-banner]");
    check("after the restart the banner offers the release again", banner.includes("0.1.45000"), banner);
    await openUpdatesSettings(page);
    check(
      "automatic checks are still off and no dialog opened",
      !(await page.isChecked("[data-testid=updates-auto-check]")) &&
        (await page.evaluate(() => window.__qvDialogs)) === 0,
    );
    await page.screenshot({ path: join(artifacts, "updates-restarted.png"), fullPage: true });

    // Without a keyring the restored session has no tokens to read the flags with: a new sign-in.
    okOrThrow("auth_logout", await agent.invoke("auth_logout", {}));
    await page.click("nav a[data-screen=home]");
    await page.waitForSelector("[data-testid=login-page]");
    await signIn(page, facts);
    await setAutoUpdateFlag(facts.QV_API_BASE_URL, true);
    await openUpdatesSettings(page);
    const phases = [];
    const unlisten = await agent.listen((event, payload) => {
      if (event !== "updates://state") return;
      const { kind, received, total } = payload.state;
      const seen = kind === "downloading" ? `downloading:${received}/${total}` : kind;
      if (phases.at(-1) !== seen) phases.push(seen);
    });
    await page.click("[data-testid=updates-check-now]");
    await page.click("nav a[data-screen=updates]");
    await page.waitForSelector("[data-testid=updates-page][data-phase=error]", { timeout: kDownloadMs });
    unlisten();
    const progress = phases.filter((p) => p.startsWith("downloading:"));
    const current = await readlink(installed.current);
    check(
      "with agent_auto_update on the package downloads with its progress and goes on to the install",
      progress.length > 2 &&
        progress
          .at(-1)
          .split(":")[1]
          .split("/")
          .every((n) => n === "4194304") &&
        phases.slice(-2).join(" ") === "installing error",
      `${phases.length} phases: ${phases.slice(0, 3).join(" ")} … ${phases.slice(-2).join(" ")}`,
    );
    const state = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check(
      "a package that is no agent package is refused (error {server}) and the current version stays",
      JSON.stringify(state.state) === JSON.stringify({ kind: "error", error: "server" }) &&
        current === `versions/${kRunningVersion}`,
      `${JSON.stringify(state.state)} current -> ${current}`,
    );
    await page.screenshot({ path: join(artifacts, "updates-downloaded.png"), fullPage: true });
  });
}

async function anotherKey(agent, server, facts) {
  await setAutoUpdateFlag(facts.QV_API_BASE_URL, true);
  await withPage(agent, server, async (page) => {
    await signIn(page, facts);
    await openUpdatesSettings(page);
    await page.click("[data-testid=updates-check-now]");
    await page.click("nav a[data-screen=updates]");
    await page.waitForSelector("[data-testid=updates-page][data-phase=error]", { timeout: kDownloadMs });
    const state = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check(
      "a package signed by another key ends in error {signature}",
      JSON.stringify(state.state) === JSON.stringify({ kind: "error", error: "signature" }),
      JSON.stringify(state.state),
    );
    await page.screenshot({ path: join(artifacts, "updates-signature.png"), fullPage: true });
  });
}

async function main() {
  await runOverStandins(
    { name: "updates", standinsProgram, uiDist: join(ui, "dist"), artifacts, runMs: kRunMs, startMs: kStartMs },
    async ({ facts, server, folder, signal }) => {
      // Every agent's home stays until the end: the second agent starts from a copy of the first's.
      const agents = [];
      const installed = await installAgent(folder);
      const runAgent = async (env, prepareHome, steps) => {
        const options = { env, prepareHome, keepHome: true, startMs: kStartMs, quitMs: kQuitMs, signal };
        const agent = await withStandinsAgent(installed.program, facts, options, steps);
        agents.push(agent);
        return agent;
      };
      try {
        const first = await runAgent({}, undefined, (agent) =>
          group("announce and postpone", () => announceAndPostpone(agent, server, facts)),
        );
        const keepData = async (home) => {
          for (const part of ["data", "config"])
            await cp(join(first.home, part), join(home, part), { recursive: true });
        };
        await runAgent({}, keepData, (agent) =>
          group("after a restart", () => afterRestart(agent, server, facts, installed)),
        );
        const stranger = await strangerKey(folder);
        await runAgent({ QV_UPDATER_PUBKEY: stranger }, undefined, (agent) =>
          group("another key", () => anotherKey(agent, server, facts)),
        );
      } finally {
        for (const agent of agents) {
          if (allPassed()) await agent.removeHome();
          else console.log(`an agent's home and output stay in ${dirname(agent.logPath)}`);
        }
      }
    },
  );
}

runChecks(main);
