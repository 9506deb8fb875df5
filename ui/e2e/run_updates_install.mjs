// ui/e2e/run_updates_install.mjs - an installed agent updates itself under a mandatory update, on
// the real headless agent over quorvane-standins, in Debian's Chromium. The agent lies in a prefix
// as `cmake --install` lays it out (its version folder, the "current" link, bin through it); the
// stand-ins offer the agent built with the next version (quorvane-agent-next), zipped and signed at
// their start, as their release. With the demo user signed in, the cloud then requires the next
// version: the page shows the mandatory screen, the agent downloads and installs the release and
// puts the new program in its own place. On the new agent's bridge the page shows the new version
// and that the agent was updated to it, with no mandatory screen, and the previous version's folder
// is gone. Screenshots go to ui/test-artifacts (updates-installed.png). The agent's home and output
// stay when a check fails.
//
// Usage: node e2e/run_updates_install.mjs (after npm run build). QV_AGENT_PROGRAM,
// QV_NEXT_AGENT_PROGRAM and QV_STANDINS_PROGRAM override build/app/main/quorvane-agent,
// build/app/main/quorvane-agent-next and build/testing/standins/quorvane-standins (the agent's
// build tells the versions); CHROMIUM overrides /usr/bin/chromium.
import { copyFile, mkdir, mkdtemp, readFile, readdir, rm, symlink } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { tmpdir } from "node:os";
import { waitInFolder } from "./agent_process.mjs";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, repo, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const nextProgram = resolve(process.env.QV_NEXT_AGENT_PROGRAM ?? join(repo, "build/app/main/quorvane-agent-next"));

const kRunMs = 300_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve (with the package made), until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kInstallMs = 120_000; // from the requirement to the new agent's bridge
const kLiveMs = 90_000; // until the sign-in has its home screen

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

// The running version, the project's in the CMake cache of the build holding the agent, and the
// next one, its patch plus one, as that build makes quorvane-agent-next.
async function versions() {
  const cache = await readFile(join(dirname(agentProgram), "../../CMakeCache.txt"), "utf8");
  const running = /^CMAKE_PROJECT_VERSION:STATIC=(\d+\.\d+\.\d+)$/m.exec(cache)?.[1];
  if (running === undefined) throw new Error("no project version in the agent's build");
  const [major, minor, patch] = running.split(".");
  return { running, next: `${major}.${minor}.${Number(patch) + 1}` };
}

// A prefix laid out as `cmake --install` lays it out, holding `program` as `version`; answers the
// program's path through bin.
async function installedPrefix(prefix, program, version) {
  const root = join(prefix, "lib/quorvane");
  await mkdir(join(root, "versions", version, "bin"), { recursive: true });
  await copyFile(program, join(root, "versions", version, "bin/quorvane-agent"));
  await symlink(`versions/${version}`, join(root, "current"));
  await mkdir(join(prefix, "bin"));
  await symlink("../lib/quorvane/current/bin/quorvane-agent", join(prefix, "bin/quorvane-agent"));
  return join(prefix, "bin/quorvane-agent");
}

// Signs the demo user in, unless the agent kept the session (the new program restores it).
async function signIn(page, facts) {
  await page.waitForSelector("[data-testid=login-page], [data-testid=home-page]");
  if ((await page.$("[data-testid=login-page]")) === null) return;
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]", { timeout: kLiveMs });
}

async function control(facts, method, path, body = {}) {
  const answer = await fetch(new URL(path, facts.QV_API_BASE_URL), {
    method,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (answer.status !== 200) throw new Error(`${method} ${path}: ${answer.status}`);
}

async function updatesItself(agent, server, facts, prefix, { running, next }) {
  const browser = await launchChromium();
  try {
    const before = await agentPage(browser, agent, kStepMs);
    await before.page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await before.page.evaluate(() => {
      window.__qvMandatory = false;
      new MutationObserver(() => {
        if (document.querySelector("[data-testid=mandatory-screen]")) window.__qvMandatory = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    await signIn(before.page, facts);
    const phases = [];
    agent.listen((event, payload) => {
      if (event === "updates://state" && phases.at(-1) !== payload.state.kind) phases.push(payload.state.kind);
    });
    await control(facts, "PUT", "/standins/update-policy", { min_supported_version: next, latest_version: next });
    await control(facts, "POST", "/standins/releases/announce");
    await agent.reconnect(kInstallMs);
    check(
      "the cloud's requirement shows the mandatory screen and the release installs",
      (await before.page.evaluate(() => window.__qvMandatory)) && phases.includes("installing"),
      phases.join(" "),
    );
    check("no script errors before the restart", before.problems.length === 0, before.problems.join(" | "));
    await before.context.close();

    const after = await agentPage(browser, agent, kStepMs);
    await after.page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await signIn(after.page, facts);
    await after.page.click("nav a[data-screen=updates]");
    const shown = await after.page.textContent("[data-testid=update-current-version]");
    const notice = await after.page.textContent("[data-testid=updates-page] [role=status]");
    check(
      "after the install the page shows the new version and that the agent was updated to it",
      shown === next && notice === `El agente se actualizó a la versión ${next}.`,
      `${shown} | ${notice}`,
    );
    check("no mandatory screen any more", (await after.page.$("[data-testid=mandatory-screen]")) === null);
    const state = okOrThrow("updates_status", await agent.invoke("updates_status", {}));
    check("the agent runs the new version", state.current_version === next, JSON.stringify(state));
    await after.page.screenshot({ path: join(artifacts, "updates-installed.png"), fullPage: true });
    check("no script errors after the restart", after.problems.length === 0, after.problems.join(" | "));
    await after.context.close();

    const folder = join(prefix, "lib/quorvane/versions");
    const left = await waitInFolder(
      folder,
      async () => {
        const names = await readdir(folder);
        return names.includes(running) ? null : names;
      },
      kStepMs,
      () => null,
      new Promise(() => {}),
    ).catch(async () => readdir(folder));
    check("the previous version's folder is gone", left.join(",") === next, left.join(","));
  } finally {
    await browser.close();
  }
}

async function main() {
  const known = await versions();
  const prefix = await mkdtemp(join(tmpdir(), "qv-ui-updates-prefix-"));
  try {
    const installed = await installedPrefix(prefix, agentProgram, known.running);
    const standinsArgs = async (folder) => {
      const release = join(folder, "release");
      await mkdir(join(release, "bin"), { recursive: true });
      await copyFile(nextProgram, join(release, "bin/quorvane-agent"));
      return ["--agent-release", known.next, release];
    };
    await runOverStandins(
      {
        name: "updates-install",
        standinsProgram,
        standinsArgs,
        uiDist: join(ui, "dist"),
        artifacts,
        runMs: kRunMs,
        startMs: kStartMs,
      },
      ({ facts, server, signal }) =>
        withStandinsAgent(installed, facts, { startMs: kStartMs, quitMs: kQuitMs, signal }, (agent) =>
          group("an installed agent updates itself", () => updatesItself(agent, server, facts, prefix, known)),
        ),
    );
  } finally {
    await rm(prefix, { recursive: true, force: true });
  }
}

runChecks(main);
