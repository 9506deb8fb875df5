// ui/e2e/run_agent_voice.mjs - the voice screen in Debian's Chromium, headless, against the real
// agent: the agent runs without a display in a temporary home, its sound goes to a PulseAudio
// daemon of the run's own (a null sink whose monitor is recorded), and its fake cloud serves a
// test voice catalogue with the synthetic "micro" speech pack (written by
// testing/gguf's qv_write_speech_pack). After the login: a language downloaded with its progress
// shown, the reader's settings saved and read back, a preset made from the template and put in
// force, a text said (the queue and speaking events show, and sound reaches the sink), the
// benchmark and a chat simulation. Screenshots go to ui/test-artifacts (agent-voice-*.png). The
// agent's home and output stay when a check fails.
//
// Usage: node e2e/run_agent_voice.mjs [agent program]   (after npm run build). The program
// defaults to QV_AGENT_PROGRAM, then build/app/main/quorvane-agent; the pack writer to
// QV_SPEECH_PACK_PROGRAM, then build/testing/gguf/qv_write_speech_pack; CHROMIUM overrides
// /usr/bin/chromium.
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { startAgent } from "./agent_process.mjs";
import { allPassed, check, group, reportChecks, runChecks } from "./checks.mjs";
import { startFakeCloud } from "./fake_cloud.mjs";
import { pulseAvailable, startPulse } from "./pulse_daemon.mjs";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const repo = join(ui, "..");
const artifacts = join(ui, "test-artifacts");
const program = resolve(process.argv[2] ?? process.env.QV_AGENT_PROGRAM ?? join(repo, "build/app/main/quorvane-agent"));
const packWriter = resolve(process.env.QV_SPEECH_PACK_PROGRAM ?? join(repo, "build/testing/gguf/qv_write_speech_pack"));

const kRunMs = 240_000; // the whole run
const kAgentStartMs = 60_000; // until the agent's bridge is open
const kAgentQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 20_000; // one step in the page
const kSpeechMs = 60_000; // a download, a synthesis or a benchmark on the micro model
const kFileSpreadMs = 2_000; // each pack file is sent over this long, so the progress shows
const kAccount = { email: "ana@example.com", password: "correct horse battery", userId: "u-1" };

// The micro pack's files by name, written once for the run.
async function writePack() {
  const folder = await mkdtemp(join(tmpdir(), "qv-voice-pack-"));
  await promisify(execFile)(packWriter, [folder, "es", "fast", "ana", "luis"]);
  const files = new Map();
  for (const name of ["es-fast.gguf", "es-fast-voices.bin"]) files.set(name, await readFile(join(folder, name)));
  await rm(folder, { recursive: true, force: true });
  return files;
}

// The CDN host the catalogue's file addresses must name: the third host of the deployment data.
async function cdnHost() {
  const data = await readFile(join(repo, "components/voice-core/src/deployment_data.cpp"), "utf8");
  const hosts = /Deployment kDeployment\{\s*"([^"]+)",\s*"([^"]+)",\s*"([^"]+)"/.exec(data);
  if (hosts === null) throw new Error("no CDN host in the deployment data");
  return hosts[3];
}

// The test catalogue: Spanish in "fast" quality, its two files at "/m/" on the CDN, two voices.
function catalog(files, cdn) {
  const entry = (id, file, kind) => ({
    id,
    file,
    url: `https://${cdn}/m/${file}`,
    sha256: createHash("sha256").update(files.get(file)).digest("hex"),
    size: files.get(file).length,
    license: "apache-2.0",
    attribution: "Quorvane",
    kind,
    lang: "es",
  });
  const document = {
    schema: 1,
    catalog_version: "2026.12.17",
    languages: [
      {
        code: "es",
        name: "Español",
        enabled: true,
        packs: [{ quality: "fast", model: "es.fast.model", voices: "es.fast.voices" }],
      },
    ],
    models: [
      entry("es.fast.model", "es-fast.gguf", "tts_model"),
      entry("es.fast.voices", "es-fast-voices.bin", "tts_voices"),
    ],
    voices: [
      {
        id: "builtin:es:ana",
        lang: "es",
        gender: "female",
        pack_voice: "ana",
        native: true,
        license: "cc0",
        attribution: "Ana",
        source_url: "https://example.org/ana",
        default: true,
      },
      {
        id: "builtin:es:luis",
        lang: "es",
        gender: "male",
        pack_voice: "luis",
        native: false,
        license: "cc0",
        attribution: "Luis",
        source_url: "https://example.org/luis",
        default: false,
      },
    ],
    asr: [],
  };
  return document;
}

const tab = (page, id) => page.click(`[data-testid=voice-tabs] [data-tab=${id}]`);

async function login(page) {
  await page.waitForSelector("[data-testid=login-page]");
  await page.fill("#field-email", kAccount.email);
  await page.fill("#field-password", kAccount.password);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
}

async function download(page, cloud) {
  await page.goto(`${page.baseUrl}#/voice`);
  await page.waitForSelector("[data-testid=voice-page][data-ready=true]", { timeout: kSpeechMs });
  check("the voice status shows", true);
  await cloud.asked("GET /v1/voice/catalog");
  await page.waitForSelector("[data-testid=voice-catalog][data-origin=remote]");
  check("the catalogue comes from the fake cloud", true);
  await tab(page, "languages");
  await page.click("[data-lang=es] [data-testid=voice-lang-download]");
  await page.waitForSelector("[data-lang=es] [data-testid=voice-download-progress]");
  await page.waitForSelector(
    "[data-lang=es] [data-testid=voice-download-progress][data-percent]:not([data-percent=''])",
    {
      timeout: kSpeechMs,
    },
  );
  check("the download's progress shows", true);
  await page.screenshot({ path: join(artifacts, "agent-voice-download.png"), fullPage: true });
  await page.waitForSelector("[data-lang=es][data-state=ready]", { timeout: kSpeechMs });
  check("the language is ready after its download", cloud.requests.includes("GET /m/es-fast.gguf"));
}

async function readerSettings(page) {
  await tab(page, "reader");
  await page.waitForSelector("[data-testid=voice-reader]");
  if (!(await page.isChecked("#voice-enabled"))) await page.check("#voice-enabled");
  await page.check("#voice-read-shares");
  await page.click("[data-testid=voice-reader-save]");
  await page.waitForSelector("text=Ajustes de voz guardados.");
  await page.reload();
  await page.waitForSelector("[data-testid=voice-reader]");
  check(
    "the reader's settings are saved and read back",
    (await page.isChecked("#voice-enabled")) && (await page.isChecked("#voice-read-shares")),
  );
  await page.waitForSelector("[data-testid=voice-reader-state]:has-text('Encendido')");
}

async function preset(page) {
  await tab(page, "presets");
  await page.click("[data-testid=voice-preset-new]");
  await page.waitForSelector("[data-testid=voice-preset-editor]");
  await page.fill("#voice-preset-name", "  Voz Única!  ");
  // The micro model speaks at 800 Hz, below what the mastering chain takes (8 kHz and up).
  await page.uncheck("#voice-preset-enhance");
  await page.click("[data-testid=voice-preset-save]");
  // The list also holds the preset the agent made from the settings at its first start.
  const row = "[data-testid=voice-preset-list] li[data-preset^=preset-voz-unica-]";
  await page.waitForSelector(row);
  const id = await page.getAttribute(row, "data-preset");
  check(
    "a preset from the template is stored under an id of its name",
    /^preset-voz-unica-\d+$/.test(id ?? ""),
    id ?? "",
  );
  await page.click(`${row} [data-testid=voice-preset-activate]`);
  await page.waitForSelector(`${row}[data-active=true]`, { timeout: kSpeechMs });
  check(
    "the preset is put in force",
    (await page.textContent("[data-testid=voice-quick]"))?.includes("Voz Única!") === true,
  );
  await page.screenshot({ path: join(artifacts, "agent-voice-presets.png"), fullPage: true });
}

async function say(page, pulse) {
  await tab(page, "reader");
  await page.fill("#voice-say-text", "Hola a todos, bienvenidos al live");
  await page.click("[data-testid=voice-say-send]");
  await page.waitForSelector("[data-testid=voice-say-queued]");
  await page.waitForSelector("[data-testid=voice-recent] li[data-phase=end]", { timeout: kSpeechMs });
  const recent = await page.textContent("[data-testid=voice-recent] li[data-phase=end]");
  check("the said text shows as spoken", recent?.includes("Hola a todos, bienvenidos al live") === true, recent ?? "");
  const queue = await page.getAttribute("[data-testid=voice-queue]", "data-len");
  check("the queue is empty again", queue === "0", queue ?? "");
  const peak = pulse === null ? null : await pulse.peak();
  check("its sound reached the sink", pulse === null || peak > 0.01, String(peak));
  await page.screenshot({ path: join(artifacts, "agent-voice.png"), fullPage: true });
}

async function tests(page) {
  await tab(page, "tests");
  await page.waitForSelector("[data-testid=voice-bench][data-state=none]");
  await page.click("[data-testid=voice-bench-run]");
  await page.waitForSelector("[data-testid=voice-bench-result]", { timeout: kSpeechMs });
  const verdict = await page.getAttribute("[data-testid=voice-bench-result]", "data-verdict");
  check("the benchmark gives a verdict", ["fast", "ok", "slow"].includes(verdict ?? ""), verdict ?? "");
  await page.fill("#voice-sim-count", "3");
  await page.fill("#voice-sim-rate", "5");
  await page.click("[data-testid=voice-sim-start]");
  await page.waitForSelector("[data-testid=voice-sim-progress][data-total='3']");
  await page.waitForSelector("[data-testid=voice-sim][data-running=false]", { timeout: kSpeechMs });
  const sent = await page.getAttribute("[data-testid=voice-sim-progress]", "data-sent");
  check("the simulation sends its events to the reader", sent === "3", sent ?? "");
  await page.screenshot({ path: join(artifacts, "agent-voice-tests.png"), fullPage: true });
}

async function inBrowser(agent, server, cloud, pulse) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    page.baseUrl = `${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`;
    await page.goto(page.baseUrl);
    await page.waitForSelector("#vexa-splash", { state: "detached" });
    await group("login", () => login(page));
    await group("download a language", () => download(page, cloud));
    await group("reader settings", () => readerSettings(page));
    await group("a preset", () => preset(page));
    await group("say a text", () => say(page, pulse));
    await group("benchmark and simulation", () => tests(page));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  const files = await writePack();
  const cloud = await startFakeCloud(kAccount, {
    voice: { catalog: catalog(files, await cdnHost()), files, spreadMs: kFileSpreadMs },
  });
  const server = await startStaticServer(join(ui, "dist"));
  const pulse = pulseAvailable() ? await startPulse() : null;
  if (pulse === null) console.log("skip: pulseaudio, pactl or parec missing; no sound check");
  await pulse?.record();
  const abort = new AbortController();
  const deadline = setTimeout(() => {
    console.error(`FAIL the run took longer than ${kRunMs} ms`);
    abort.abort();
    process.exit(1);
  }, kRunMs);
  try {
    const agent = await startAgent(program, {
      cloudUrl: cloud.url,
      startMs: kAgentStartMs,
      signal: abort.signal,
      // The model downloads go to the fake cloud; the sound to the run's own daemon.
      env: { QV_VOICE_MODELS_BASE_URL: cloud.url, ...(pulse === null ? {} : { PULSE_SERVER: pulse.server }) },
    });
    try {
      await group("the voice screen against the agent", () => inBrowser(agent, server, cloud, pulse));
    } finally {
      const ended = await agent.stop(kAgentQuitMs);
      check("the agent ends on app_quit_now", !ended.killed && ended.code === 0, JSON.stringify(ended));
      if (allPassed()) await agent.removeHome();
      else {
        console.log(`the fake cloud was asked: ${cloud.requests.join(", ") || "nothing"}`);
        console.log(`the agent's home and output stay in ${dirname(agent.logPath)}`);
      }
    }
  } finally {
    clearTimeout(deadline);
    await pulse?.stop();
    await server.close();
    await cloud.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
