// ui/e2e/run_metrics.mjs - the metrics screens on the real agent (headless, test bridge) over
// quorvane-standins, in Debian's Chromium: the signed-in demo user pages through the lives on the
// history screen, opens one on the metrics screen and sees its minute chart drawn on the canvas
// with the stand-in's figures in the legend for a hovered minute, its top gifters with a foreign
// avatar replaced by the default one, compares three lives, and saves a CSV export through the
// save dialog (answered from QV_TEST_FILE_DIALOG_FILE), which is then read back. Screenshots go
// to ui/test-artifacts (history.png, metrics.png, metrics-compare.png). The agent's home and
// output stay when a check fails.
//
// Usage: node e2e/run_metrics.mjs (after npm run build). QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM
// override build/app/main/quorvane-agent and build/testing/standins/quorvane-standins; CHROMIUM
// overrides /usr/bin/chromium.
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { agentPage, launchChromium, pageThrough } from "./agent_browser.mjs";
import { check, group, runChecks } from "./checks.mjs";
import { runOverStandins, withStandinsAgent } from "./standins_run.mjs";
import { ui, artifacts, agentProgram, standinsProgram } from "./paths.mjs";

const kRunMs = 180_000; // the whole run
const kStartMs = 60_000; // until the stand-ins serve, until the agent's bridge is open
const kQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kBom = "\uFEFF";

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

async function signIn(page, facts) {
  await page.waitForSelector("[data-testid=login-page]");
  await page.fill("#field-email", facts.QV_DEMO_EMAIL);
  await page.fill("#field-password", facts.QV_DEMO_PASSWORD);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
  await page.waitForSelector("[data-testid=home-steps-lives]");
  check("the home screen counts the saved lives", true);
}

async function history(page) {
  await page.click("nav a[data-screen=history]");
  await page.waitForSelector("[data-testid=history-live]");
  const { pages, all } = await pageThrough(page, "[data-testid=history-live]", "[data-testid=history-more]", "live");
  check(
    "the lives come page by page until the last",
    pages.join(",") === "4,6" && new Set(all).size === all.length,
    pages.join(","),
  );
  await page.screenshot({ path: join(artifacts, "history.png"), fullPage: true });
  return all;
}

async function liveDetail(page, agent, lives) {
  await page.click(`[data-testid=history-live][data-live='${lives[0]}'] a`);
  const panel = `[data-testid=live-panel][data-live='${lives[0]}']`;
  await page.waitForSelector(`${panel} [data-testid=minute-chart] canvas`);
  await page.waitForSelector(`${panel} [data-testid=gifter]`);
  const drawn = await page.$eval(`${panel} [data-testid=minute-chart] canvas`, (canvas) => {
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let painted = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) painted += 1;
    return painted;
  });
  check("the minute chart is drawn on its canvas", drawn > 1000, `${drawn} painted pixels`);

  const minutes = okOrThrow("metrics_live_minutes", await agent.invoke("metrics_live_minutes", { liveId: lives[0] }));
  const over = await page.$(`${panel} .u-over`);
  await over.scrollIntoViewIfNeeded();
  const box = await over.boundingBox();
  await over.hover({ position: { x: box.width * 0.3, y: box.height / 2 } });
  await page.waitForFunction(
    (selector) => document.querySelector(`${selector} .u-legend .u-series .u-value`)?.textContent !== "--",
    panel,
  );
  const legend = await page.$$eval(`${panel} .u-legend .u-series .u-value`, (cells) => cells.map((c) => c.textContent));
  const row = minutes.minutes.find((m) => String(m.offset_min) === legend[0]);
  const figure = (value) => (value === null ? "--" : Number(value).toLocaleString("en-US"));
  check(
    "the legend shows the stand-in's figures for the hovered minute",
    row !== undefined &&
      legend[1].replace(/\D/g, "") === (row.viewers === null ? "" : String(row.viewers)) &&
      legend[2].replace(/\D/g, "") === String(row.likes),
    `${legend.join(" | ")} vs ${row ? [row.offset_min, figure(row.viewers), row.likes].join(" | ") : "no row"}`,
  );

  const avatars = await page.$$eval(`${panel} [data-testid=gifter-avatar]`, (images) =>
    images.map((image) => ({ src: image.getAttribute("src"), loaded: image.complete && image.naturalWidth > 0 })),
  );
  const gifters = okOrThrow("metrics_top_gifters", await agent.invoke("metrics_top_gifters", { liveId: lives[0] }));
  const defaultUrl = gifters.items.find((item) => item.rank === 4)?.avatar_url ?? "";
  check(
    "a foreign avatar is replaced by the default one and the cloud's own are kept",
    avatars[1]?.src === defaultUrl &&
      defaultUrl.endsWith("/v1/media/avatars/default.png") &&
      avatars[0]?.src.match(/\/v1\/media\/avatars\/[0-9a-f]{32}\.png$/) !== null,
    JSON.stringify(avatars.slice(0, 2)),
  );
  await page.waitForFunction(
    (selector) => [...document.querySelectorAll(`${selector} [data-testid=gifter-avatar]`)].every((i) => i.complete),
    panel,
  );
  check(
    "the avatars load",
    await page.$$eval(`${panel} [data-testid=gifter-avatar]`, (images) => images.every((i) => i.naturalWidth > 0)),
  );
  await page.screenshot({ path: join(artifacts, "metrics.png"), fullPage: true });
}

async function compare(page, lives) {
  for (const id of [lives[2], lives[0], lives[1]]) {
    await page.check(`[data-testid=metrics-live][data-live='${id}'] [data-testid=compare-pick]`);
  }
  await page.click("[data-testid=compare-run]");
  await page.waitForSelector("[data-testid=compare-table]");
  const rows = await page.$$eval("[data-testid=compare-row]", (items) => items.length);
  await page.waitForSelector("[data-testid=compare] [data-testid=minute-chart] canvas");
  const series = await page.$$eval("[data-testid=compare] .u-legend .u-series", (items) => items.length);
  check("three lives are compared on one minute axis", rows === 3 && series === 4, `${rows} rows, ${series} series`);
  await page.screenshot({ path: join(artifacts, "metrics-compare.png"), fullPage: true });
}

async function exportCsv(page, destination) {
  await page.click("[data-testid=export-user-lives]");
  await page.waitForFunction(() => document.querySelector(".qv-toast-success") !== null, undefined, {
    timeout: kStepMs,
  });
  const text = await readFile(destination, "utf8");
  const lines = text.trimEnd().split("\n");
  check(
    "the export is saved through the dialog with its byte order mark and every live",
    text.startsWith(`${kBom}live_id,`) && lines.length === 7,
    `${lines.length} lines: ${JSON.stringify(lines[0])}`,
  );
}

async function inBrowser(agent, server, facts, destination) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);
    await group("sign-in", () => signIn(page, facts));
    let lives = [];
    await group("history", async () => {
      lives = await history(page);
    });
    await group("live detail", () => liveDetail(page, agent, lives));
    await group("comparison", () => compare(page, lives));
    await group("export", () => exportCsv(page, destination));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await runOverStandins(
    {
      name: "metrics",
      standinsProgram,
      uiDist: join(ui, "dist"),
      artifacts,
      runMs: kRunMs,
      startMs: kStartMs,
      // The page shows the stand-in cloud's avatars, as the agent's own policy allows under its override.
      imageOrigins: (facts) => [facts.QV_API_BASE_URL],
    },
    async ({ facts, server, folder, signal }) => {
      const destination = join(folder, "metricas.csv");
      const answer = join(folder, "dialog-answer.txt");
      await writeFile(answer, `${destination}\n`);
      await withStandinsAgent(
        agentProgram,
        facts,
        { env: { QV_TEST_FILE_DIALOG_FILE: answer }, startMs: kStartMs, quitMs: kQuitMs, signal },
        (agent) => group("the metrics screens in the page", () => inBrowser(agent, server, facts, destination)),
      );
    },
  );
}

runChecks(main);
