// ui/e2e/run_voice.mjs - the voice screen in Debian's Chromium, headless, over the fake window
// bridge with the voice commands of fake_voice_backend.js: a said text through the queue and the
// speaking events, the reader settings saved whole, a preset made from the template, heard,
// saved and put in force, a language downloaded with its progress, the benchmark, the moderation
// preview and a chat simulation. Screenshots go to ui/test-artifacts.
//
// Usage: node e2e/run_voice.mjs   (after npm run build). CHROMIUM overrides /usr/bin/chromium.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { withSignedInFakeWindow } from "./fake_window.mjs";
import { artifacts } from "./paths.mjs";

const voiceState = (page) => page.evaluate(() => window.qvFakeBackend.voice.state);
const tab = (page, id) => page.click(`[data-testid=voice-tabs] [data-tab=${id}]`);

async function reader(page) {
  await page.goto(`${page.baseUrl}/#/voice`);
  await page.waitForSelector("[data-testid=voice-page][data-ready=true]");
  check("the status shows the reader on", (await page.textContent("[data-testid=voice-reader-state]")) === "Encendido");
  await page.fill("#voice-say-text", "  Hola a todos, bienvenidos al live  ");
  await page.click("[data-testid=voice-say-send]");
  await page.waitForSelector("[data-testid=voice-speaking-now]");
  const now = await page.textContent("[data-testid=voice-speaking-now]");
  check("a said text is spoken, trimmed", now === "tú Hola a todos, bienvenidos al live", now ?? "");
  await page.waitForSelector("[data-testid=voice-recent] li[data-phase=end]");
  await page.screenshot({ path: join(artifacts, "voice.png"), fullPage: true });

  await page.check("#voice-read-shares");
  await page.selectOption("#voice-output", "null-sink");
  await page.click("[data-testid=voice-pronounce-add]");
  await page.fill("[data-testid=voice-pronounce] [data-row='0'] input >> nth=0", "gg");
  await page.fill("[data-testid=voice-pronounce] [data-row='0'] input >> nth=1", "buena partida");
  await page.click("[data-testid=voice-reader-save]");
  await page.waitForFunction(() => window.qvFakeBackend.voice.state.calls.some((c) => c.cmd === "voice_reader_set"));
  const saved = (await voiceState(page)).prefs;
  check(
    "the reader settings are saved whole",
    saved.reader.read.shares === true &&
      saved.reader.spam?.enabled === true &&
      saved.output.value === "null-sink" &&
      saved.reader.pronunciations[0]?.to === "buena partida" &&
      saved.enroll?.takes === 3,
    JSON.stringify(saved.reader.pronunciations),
  );
  await page.selectOption("#voice-active-voice", "builtin:es:mateo");
  await page.waitForFunction(() => window.qvFakeBackend.voice.state.prefs.voices.active.es === "builtin:es:mateo");
  check("the reader's voice is chosen", (await page.inputValue("#voice-active-voice")) === "builtin:es:mateo");
}

async function presets(page) {
  await tab(page, "presets");
  await page.click("[data-testid=voice-preset-new]");
  await page.waitForSelector("[data-testid=voice-preset-editor]");
  await page.fill("#voice-preset-name", "  Voz Única!  ");
  await page.click("[data-testid=voice-preset-preview]");
  await page.waitForSelector("[data-testid=voice-preset-preview-stats]");
  await page.screenshot({ path: join(artifacts, "voice-preset-editor.png"), fullPage: true });
  await page.click("[data-testid=voice-preset-save]");
  await page.waitForSelector("[data-testid=voice-preset-list] li[data-preset]");
  await page.click("[data-testid=voice-preset-list] li[data-preset] [data-testid=voice-preset-activate]");
  await page.waitForSelector("[data-testid=voice-preset-list] li[data-active=true]");
  const name = await page.textContent("[data-testid=voice-preset-list] li[data-active=true] strong");
  check("a preset from the template is saved and put in force", name === "Voz Única!", name ?? "");
  await page.screenshot({ path: join(artifacts, "voice-presets.png"), fullPage: true });
}

async function languages(page) {
  await tab(page, "languages");
  await page.click("[data-lang=en] [data-testid=voice-lang-download]");
  await page.waitForSelector("[data-lang=en][data-state=downloading]");
  await page.evaluate(() => window.qvFakeBackend.voice.step());
  await page.evaluate(() => window.qvFakeBackend.voice.step());
  await page.waitForSelector("[data-lang=en] [data-testid=voice-download-progress][data-percent='50']");
  check("the download's progress is shown", true);
  await page.screenshot({ path: join(artifacts, "voice-download.png"), fullPage: true });
  await page.evaluate(() => window.qvFakeBackend.voice.step());
  await page.evaluate(() => window.qvFakeBackend.voice.step());
  await page.waitForSelector("[data-lang=en][data-state=ready]");
  check(
    "the downloaded language is ready",
    (await page.textContent("[data-lang=en] [data-testid=voice-lang-state]"))?.startsWith("Listo") === true,
  );
}

async function tests(page) {
  await tab(page, "tests");
  await page.click("[data-testid=voice-bench-run]");
  await page.waitForSelector("[data-testid=voice-bench-result][data-verdict=fast]");
  check("the benchmark's verdict is shown", true);
  await page.click("[data-testid=voice-moderation-sample]");
  await page.fill("#voice-moderation-text", "qué m1erda de lag");
  await page.click("[data-testid=voice-moderation-check]");
  await page.waitForSelector("[data-testid=voice-moderation-result][data-action=beep]");
  check(
    "the moderation preview shows what would be spoken",
    (await page.textContent("[data-testid=voice-moderation-spoken]")) === "qué pii de lag",
  );
  await page.fill("#voice-sim-count", "3");
  await page.fill("#voice-sim-rate", "5");
  await page.click("[data-testid=voice-sim-start]");
  await page.waitForSelector("[data-testid=voice-sim][data-running=true]");
  await page.waitForSelector("[data-testid=voice-sim-progress][data-sent='3']", { timeout: 10000 });
  await page.waitForSelector("[data-testid=voice-sim][data-running=false]", { timeout: 10000 });
  const spokenSim = await page.evaluate(() => window.qvFakeBackend.voice.state.received);
  check("the simulation feeds the reader and ends", spokenSim >= 4, String(spokenSim));
  await page.screenshot({ path: join(artifacts, "voice-tests.png"), fullPage: true });
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  await withSignedInFakeWindow(
    ["fake_backend.js", "fake_voice_backend.js", "fake_shell.js"],
    async (page, problems) => {
      await group("the reader", () => reader(page));
      await group("the presets", () => presets(page));
      await group("the language packs", () => languages(page));
      await group("the tests", () => tests(page));
      check("no script errors on the voice screen", problems.length === 0, problems.join(" | "));
    },
  );
  reportChecks(artifacts);
}

runChecks(main);
