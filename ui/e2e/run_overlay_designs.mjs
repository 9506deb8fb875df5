// ui/e2e/run_overlay_designs.mjs - every design of the built-in overlay package mounted for each
// kind it lists (demo data, served by a real local API on 127.0.0.1) in Debian's Chromium: the
// design mounts, shows something, raises no console error and requests nothing that fails; the
// full-width designs fill the viewport and scale with it. One screenshot per pair in
// ui/test-artifacts/overlay-designs/<design>--<kind>.png.
//
// Usage: node e2e/run_overlay_designs.mjs [server program] [generated folder] (as run_overlay.mjs).
import { readFileSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./agent_browser.mjs";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { startOverlayApi } from "./overlay_servers.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, "..", "..");
const artifacts = join(here, "..", "test-artifacts");
const shots = join(artifacts, "overlay-designs");
const program = resolve(
  process.argv[2] ??
    process.env.QV_OVERLAY_SERVER ??
    join(repo, "build/components/local-api/qv_local_api_overlay_server"),
);
const generated = resolve(
  process.argv[3] ?? process.env.QV_OVERLAY_GENERATED ?? join(repo, "build/app/overlays/generated"),
);
const kStepMs = 15_000;
const kParallel = 4;
const kCloudApi = "https://api.quorvane.com";

// One page per worker, navigated from pair to pair; each pair collects its own problems.
async function openWorkerPage(browser) {
  const context = await browser.newContext({ locale: "en-US" });
  context.setDefaultTimeout(kStepMs);
  // Gift pictures come from the cloud API; here one of the package's own pictures stands in.
  await context.route(`${kCloudApi}/**`, (route) =>
    route.fulfill({ path: join(generated, "img", "gem.webp"), contentType: "image/webp" }),
  );
  const page = await context.newPage();
  const worker = { context, page, problems: [] };
  page.on("pageerror", (error) => worker.problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") worker.problems.push(message.text());
  });
  page.on("response", (response) => {
    if (response.status() >= 400) worker.problems.push(`${response.status()} ${response.url()}`);
  });
  page.on("requestfailed", (request) => worker.problems.push(`failed ${request.url()}`));
  return worker;
}

async function mountOne(worker, base, design, kind) {
  const { page } = worker;
  const w = Number(design.w);
  const h = Number(design.h);
  const name = `${design.id}--${kind}`;
  try {
    await page.goto("about:blank");
    worker.problems = [];
    await page.setViewportSize({ width: w, height: h });
    await page.goto(`${base}/overlay/0?demo=1&lang=en&kind=${kind}&style=${design.id}`);
    await page.waitForFunction((id) => document.getElementById("qvn-root")?.dataset.style === id, design.id);
    await page.waitForFunction(() => document.getElementById("qvn-root").textContent.trim().length > 0);
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(900); // lets the entrance animations settle for the picture
    const shown = await page.$eval("#qvn-root", (root) => ({
      hidden: root.hidden,
      kind: root.dataset.kind,
      width: root.getBoundingClientRect().width,
      height: root.getBoundingClientRect().height,
    }));
    await page.screenshot({ path: join(shots, `${name}.png`) });
    const problems = worker.problems;
    const ok = !shown.hidden && shown.kind === kind && shown.width > 0 && shown.height > 0 && problems.length === 0;
    check(`${name} mounts with demo data`, ok, problems.length ? problems.join("; ") : ok ? "" : JSON.stringify(shown));
    if (design.full) {
      const half = Math.round(w / 2);
      await page.setViewportSize({ width: half, height: h });
      await page.waitForFunction(
        (want) => Math.abs(document.getElementById("qvn-root").getBoundingClientRect().width - want) < 1,
        half,
      );
      const font = await page.$eval("#qvn-root", (root) => parseFloat(root.style.fontSize));
      // Half the width at the full height: the scale is min(1/2, 1).
      check(`${name} fills the width and scales with it`, Math.abs(font - 8) < 0.01, `font ${font}px`);
    }
  } catch (error) {
    check(`${name} mounts with demo data`, false, error.message.split("\n")[0]);
  }
}

async function main() {
  await mkdir(shots, { recursive: true });
  const manifest = JSON.parse(readFileSync(join(generated, "manifest.json"), "utf8"));
  const api = startOverlayApi(program, join(repo, "app/overlays/web"), generated, "overlays.example.com");
  const base = `http://127.0.0.1:${await api.port}`;
  const browser = await launchChromium();
  const styleModules = new Map();
  try {
    const pairs = [];
    for (const design of manifest.styles) {
      for (const kind of design.kinds) pairs.push({ design, kind });
    }
    await group("the package's designs", async () => {
      const page = await browser.newPage();
      await page.goto(`${base}/overlay/0?demo=1`);
      for (const design of manifest.styles) {
        const def = await page.evaluate(async (url) => {
          const module = await import(url);
          return { full: module.default.fullWidth === true, mount: typeof module.default.mount === "function" };
        }, `${base}/overlay/assets/styles/${design.id}.js`);
        styleModules.set(design.id, def);
      }
      await page.close();
      const full = [...styleModules].filter(([, d]) => d.full).map(([id]) => id);
      check(
        "every design exports mount",
        [...styleModules.values()].every((d) => d.mount),
      );
      check(
        "ticker and af-marquee are the full-width designs",
        JSON.stringify(full.sort()) === JSON.stringify(["af-marquee", "ticker"]),
        full.join(),
      );
      check("the designs list 73 pairs", pairs.length === 73, String(pairs.length));
    });
    let next = 0;
    const worker = async () => {
      const own = await openWorkerPage(browser);
      while (next < pairs.length) {
        const { design, kind } = pairs[next++];
        await mountOne(own, base, { ...design, full: styleModules.get(design.id)?.full === true }, kind);
      }
      await own.context.close();
    };
    await Promise.all(Array.from({ length: kParallel }, worker));
  } finally {
    await browser.close();
    api.stop();
  }
  reportChecks(shots);
}

runChecks(main);
