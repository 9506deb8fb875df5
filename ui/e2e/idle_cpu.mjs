// ui/e2e/idle_cpu.mjs - what the UI costs while nobody touches it, in two windows on the X display
// at once (run it under xvfb-run and dbus-run-session):
// - the agent's own window: the real quorvane-agent with WebKitGTK, signed in against
//   quorvane-standins (see window_cost.mjs): every screen at rest must cost its web process
//   under 5 % of one core, and the live screen under 15 % while the stand-ins' live is captured
//   and 50 events a second reach it;
// - the built UI (ui/dist) in Debian's Chromium with the fake window bridge, software rendering:
//   every screen under 5 % of one core for all of Chromium's processes.
// A screen is measured after 10 s at rest. The figures are printed and written to
// ui/test-artifacts/idle-cpu.json, the window's screenshots to ui/test-artifacts/window-*.png.
//
// Usage: npm run e2e:idle (after npm run build): xvfb-run, and dbus-run-session on a bus that
// starts no services (app/main/tests/e2e/session_bus.conf), so no keyring prompt can block the
// sign-in. QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM override
// build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM overrides
// /usr/bin/chromium.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { startStaticServer } from "./static_server.mjs";
import { cpuPercent, descendants, formatTable, kWindowScreens, measureAgentWindow } from "./window_cost.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const repo = join(ui, "..");
const artifacts = join(ui, "test-artifacts");
const kSettleMs = 10_000;
const kMeasureMs = 4_000;
const kRestLimit = 5;
const kLiveLimit = 15;
const kEventsPerSecond = 50;

// Chromium's own processes among this script's children (the agent's are children too).
async function chromiumProcesses() {
  const found = [];
  for (const pid of await descendants(process.pid)) {
    const comm = await readFile(`/proc/${pid}/comm`, "utf8").catch(() => "");
    if (comm.startsWith("chrom")) found.push(pid);
  }
  return found;
}

async function inChromium(figures) {
  const fakeShell = (
    await Promise.all(["fake_backend.js", "fake_shell.js"].map((name) => readFile(join(here, name), "utf8")))
  ).join("\n");
  const server = await startStaticServer(join(ui, "dist"));
  const args = ["--disable-gpu", "--disable-gpu-compositing"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: false,
    args,
  });
  try {
    const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript({ content: fakeShell });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("[data-testid=login-page]");
    const measure = async (name) => {
      await page.waitForTimeout(kSettleMs);
      const percent = await cpuPercent(await chromiumProcesses(), kMeasureMs);
      figures[name] = Math.round(percent * 10) / 10;
      check(`Chromium at rest on ${name} under ${kRestLimit} % of one core`, percent < kRestLimit, `${figures[name]} %`);
    };
    await measure("login");
    await page.fill("#field-email", "ana@example.com");
    await page.fill("#field-password", "correct horse battery");
    await page.click("[data-testid=login-page] button[type=submit]");
    await page.waitForSelector("[data-testid=home-page]");
    for (const screen of ["home", "live", "settings", "diagnostics", "account", "live_profiles"]) {
      await page.click(`nav a[data-screen=${screen}]`);
      await measure(screen);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

async function inAgentWindow(figures) {
  const { rows, live } = await measureAgentWindow({
    agentProgram: resolve(process.env.QV_AGENT_PROGRAM ?? join(repo, "build/app/main/quorvane-agent")),
    standinsProgram: resolve(
      process.env.QV_STANDINS_PROGRAM ?? join(repo, "build/testing/standins/quorvane-standins"),
    ),
    settleMs: kSettleMs,
    measureMs: kMeasureMs,
    liveSettleMs: 5_000,
    liveMeasureMs: 20_000,
    liveRunMs: 0,
    eventsPerSecond: kEventsPerSecond,
    screens: ["login", ...kWindowScreens],
    liveScreens: ["live"],
    artifacts,
    log: () => {},
  });
  console.log(formatTable(rows));
  for (const row of rows) {
    figures[row.screen] = { restCpu: row.restCpu, rssMb: row.rssMb, liveCpu: row.liveCpu, slope: row.slope };
    check(
      `the window at rest on ${row.screen} under ${kRestLimit} % of one core`,
      row.restCpu < kRestLimit,
      `${row.restCpu.toFixed(1)} %`,
    );
  }
  const screen = rows.find((row) => row.screen === "live");
  check(
    `the window's live screen under ${kLiveLimit} % of one core at ${kEventsPerSecond} events a second`,
    screen.liveCpu < kLiveLimit && live.all >= kEventsPerSecond * 0.9,
    `${screen.liveCpu.toFixed(1)} % at ${live.all.toFixed(0)} events/s, ${live.own.toFixed(0)} of them from the live`,
  );
}

async function main() {
  if (!process.env.DISPLAY) throw new Error("no X display: run under xvfb-run");
  await mkdir(artifacts, { recursive: true });
  const figures = { chromium: {}, window: {} };
  await Promise.all([
    group("Chromium over the fake bridge", () => inChromium(figures.chromium)),
    group("the agent's window", () => inAgentWindow(figures.window)),
  ]);
  await writeFile(join(artifacts, "idle-cpu.json"), JSON.stringify(figures, null, 2) + "\n");
  reportChecks(artifacts);
}

runChecks(main);
