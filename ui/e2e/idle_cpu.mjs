// ui/e2e/idle_cpu.mjs - what the UI costs while nobody touches it: the built UI (ui/dist) in
// Debian's Chromium with a real window on an X display (run it under xvfb-run), software
// rendering as in the agent's WebKit view, and the fake window bridge. On every screen it waits
// 10 s, then reads the CPU time that Chromium spends over the
// next 10 s (/proc/<pid>/stat) in all of its processes; each screen must stay under 5 % of one
// core. The figures are
// printed and written to ui/test-artifacts/idle-cpu.json.
//
// Usage: xvfb-run -a node e2e/idle_cpu.mjs   (after npm run build). CHROMIUM overrides /usr/bin/chromium.
import { mkdir, readFile, readdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const artifacts = join(ui, "test-artifacts");
const kSettleMs = 10_000;
const kMeasureMs = 10_000;
const kLimitPercent = 5;
const kTicksPerSecond = 100; // USER_HZ on Linux

// Every process below `root`.
async function descendants(root) {
  const parents = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = await readFile(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // the process ended meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return found;
}

// User plus system CPU ticks of the processes, those that ended meanwhile left out.
async function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = await readFile(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // ended
    }
  }
  return ticks;
}

async function main() {
  if (!process.env.DISPLAY) throw new Error("no X display: run under xvfb-run");
  await mkdir(artifacts, { recursive: true });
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
  const figures = {};
  let failed = 0;
  try {
    const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    await page.addInitScript({ content: fakeShell });
    await page.goto(`${server.url}/`);
    await page.waitForSelector("[data-testid=login-page]");
    const measure = async (name) => {
      await page.waitForTimeout(kSettleMs);
      // Chromium and all its processes are this script's children.
      const pids = await descendants(process.pid);
      const before = await cpuTicks(pids);
      const started = Date.now();
      await page.waitForTimeout(kMeasureMs);
      const percent = ((await cpuTicks(pids)) - before) / kTicksPerSecond / ((Date.now() - started) / 1000) * 100;
      figures[name] = Math.round(percent * 10) / 10;
      const ok = percent < kLimitPercent;
      failed += ok ? 0 : 1;
      console.log(`${ok ? "ok  " : "FAIL"} idle on ${name}: ${figures[name]} % of one core`);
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
  await writeFile(join(artifacts, "idle-cpu.json"), JSON.stringify(figures, null, 2) + "\n");
  console.log(`${Object.keys(figures).length - failed}/${Object.keys(figures).length} screens under ${kLimitPercent} %`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
