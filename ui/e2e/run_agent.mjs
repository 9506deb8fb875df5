// ui/e2e/run_agent.mjs - the built UI (ui/dist) in Debian's Chromium, headless, against the real
// agent: the agent runs without a display in a temporary home with its test bridge and a fake of
// the cloud on 127.0.0.1; the page is opened with "?qvBridge=ws://127.0.0.1:<port>/" and the
// browser sends the bridge's token as the handshake's Authorization header. Checks the start page,
// the language and theme controls, the login against the fake cloud (a wrong password, then
// the right one) with the home's account overview, the sync screen over an agent.db that holds
// two pending batches and a rejected one (written with sqlite3 before the start), "quorvane://"
// links handed over by a second launch, the control channel (the home's channel line connected
// after login and offline once the fake closes and refuses it, the refresh button's cooldown),
// the home's local API panel over `local_api_snapshot`,
// the live profiles pulled from the fake (a duplicate and a delete that reach it, a setting out
// of range refused beside its field, the live screen's profile pick), the profile editor (a
// template edited and saved, a test fire's countdown and run, export and import through the
// shell's scripted file dialog), one game's rules screen
// opened through `rules_editor_open` (five requests to the cloud, the user's flags saying the
// editor is off), the overlays screen (an overlay previewed on the agent's overlay page in demo
// mode and saved from the editor into the agent's list, its card with the local API's address,
// its timer started from the live panel, its page and the harness following a switch to English)
// and the account
// screen (links by hand and Roblox, deletion). Screenshots go to ui/test-artifacts
// (agent-login.png, agent-home.png, agent-home-local-api.png, agent-sync.png,
// agent-live-profiles.png, agent-live-profile-actions.png, agent-live-profile-editor.png,
// agent-rules.png, agent-overlays.png, agent-account.png). The agent's home and output stay when a
// check fails.
//
// Usage: node e2e/run_agent.mjs [agent program]   (after npm run build). The program defaults to
// QV_AGENT_PROGRAM, then build/app/main/quorvane-agent; CHROMIUM overrides /usr/bin/chromium.
import { execFile } from "node:child_process";
import { mkdir, readFile, stat } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { agentPage, launchChromium } from "./agent_browser.mjs";
import { startAgent } from "./agent_process.mjs";
import { allPassed, check, group, reportChecks, runChecks } from "./checks.mjs";
import { kRulesGame, startFakeCloud } from "./fake_cloud.mjs";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const repo = join(ui, "..");
const artifacts = join(ui, "test-artifacts");
const program = resolve(process.argv[2] ?? process.env.QV_AGENT_PROGRAM ?? join(repo, "build/app/main/quorvane-agent"));
// The language and theme checks need the preferences commands, which the agent may not have yet.

const kRunMs = 180_000; // the whole run
const kAgentStartMs = 60_000; // until the agent's bridge is open
const kAgentQuitMs = 15_000; // from app_quit_now to the agent's exit
const kStepMs = 15_000; // one step in the page
const kAccount = { email: "ana@example.com", password: "correct horse battery", userId: "u-1" };
// The live profiles the fake cloud holds for the account.
const kLiveProfiles = [
  { schema: "live-profile/v1", profile_id: "p-1", profile_version: 3, name: "Stream de noche", games: [], rules: [] },
  { schema: "live-profile/v1", profile_id: "p-2", profile_version: 1, name: "Mañanas", games: [], rules: [] },
];

const navLabels = (page) => page.$$eval("nav a", (links) => links.map((a) => a.textContent));

async function chooseLanguage(page, code) {
  await page.click("[data-testid=language-select] [role=combobox]");
  await page.click(`[data-testid=language-select] [role=option][data-value=${code}]`);
}

// The agent's reply to the page's next call of `cmd` on the bridge `socket` (Playwright's view
// of the page's WebSocket).
function replyTo(socket, cmd) {
  return new Promise((resolve) => {
    let id = null;
    const sent = ({ payload }) => {
      const message = JSON.parse(String(payload));
      if (id === null && message.kind === "invoke" && message.cmd === cmd) id = message.id;
    };
    const received = ({ payload }) => {
      const message = JSON.parse(String(payload));
      if (id === null || message.kind !== "reply" || message.id !== id) return;
      socket.off("framesent", sent);
      socket.off("framereceived", received);
      resolve(message);
    };
    socket.on("framesent", sent);
    socket.on("framereceived", received);
  });
}

// Runs `act` and answers the agent's reply to the command it makes, once the page has drawn it.
async function afterReply(page, socket, cmd, act) {
  const reply = replyTo(socket, cmd);
  await act();
  const message = await reply;
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return message.ok ? "ok" : `error ${message.error?.code}`;
}

async function languageAndTheme(page, socket, before) {
  const language = (value) => afterReply(page, socket, "preferences_set_language", () => chooseLanguage(page, value));
  let reply = await language("en");
  const english = await navLabels(page);
  check(
    "the language select switches the navigation to English",
    english.join(",") ===
      "Home,Live without a game,Games,Roblox,Sync,Settings,Diagnostics,Updates,Metrics,Account,Live profiles,Voice,History,Game sessions,Overlays",
    `${reply}: ${english.join(",")}`,
  );
  reply = await language("es");
  const spanish = await navLabels(page);
  check("and back to Spanish", spanish.join(",") === before.join(","), `${reply}: ${spanish.join(",")}`);

  const theme = () => page.getAttribute("html", "data-theme");
  const toggle = () =>
    afterReply(page, socket, "preferences_set_theme", () => page.click("[data-testid=theme-toggle]"));
  const themeBefore = await theme();
  reply = await toggle();
  const themeAfter = await theme();
  check(
    "the theme toggle sets data-theme",
    themeBefore === "dark" && themeAfter === "light",
    `${reply}: ${themeBefore} -> ${themeAfter}`,
  );
  reply = await toggle();
  check("and back", (await theme()) === themeBefore, reply);
}

async function login(page, cloud) {
  const errors = JSON.parse(await readFile(join(repo, "components/i18n/locales/es/errors.json"), "utf8"));
  await page.fill("#field-email", "Ana@Example.com");
  await page.fill("#field-password", "wrong password");
  await page.click("[data-testid=login-page] button[type=submit]");
  const errorText = await page.textContent("[data-testid=form-error]");
  check("a wrong password shows the catalogue's text", errorText === errors.AUTH_INVALID_CREDENTIALS, errorText ?? "");

  await page.fill("#field-password", kAccount.password);
  await page.click("[data-testid=login-page] button[type=submit]");
  await page.waitForSelector("[data-testid=home-page]");
  const sessionText = await page.textContent("[data-testid=session]");
  check("after login the frame shows the session", sessionText?.includes(kAccount.email) === true, sessionText ?? "");
  await page.waitForSelector("[data-testid=home-overview]");
  const overviewText = await page.textContent("[data-testid=home-overview]");
  check("home shows the account's overview from the cloud", overviewText === "Correo confirmado", overviewText ?? "");
  check(
    "both logins went to the fake cloud",
    cloud.requests.filter((r) => r === "POST /v1/auth/login").length === 2,
    cloud.requests.join(", "),
  );
  await page.screenshot({ path: join(artifacts, "agent-home.png") });
}

// The upload queue the home's agent.db holds before the agent starts: two batches of the account
// due only tomorrow and one the server rejected. The agent's migrations create the other tables.
const kBatchTable = `CREATE TABLE ingest_batches (
  batch_id TEXT PRIMARY KEY, live_id TEXT NOT NULL, user_id TEXT NOT NULL, created_at TEXT NOT NULL,
  final INTEGER NOT NULL CHECK (final IN (0, 1)),
  status TEXT NOT NULL CHECK (status IN ('pending', 'confirmed', 'rejected')),
  body_gz BLOB NOT NULL, gz_bytes INTEGER NOT NULL, raw_bytes INTEGER NOT NULL, rows INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0, next_attempt_at_ms INTEGER NOT NULL, last_attempt_at_ms INTEGER NULL,
  last_error_code TEXT NULL, reject_reason TEXT NULL, reject_path TEXT NULL,
  server_status TEXT NULL CHECK (server_status IN ('queued', 'duplicate')), confirmed_at_ms INTEGER NULL);`;

const batchId = (n) => `01936e00-0000-7000-8000-00000000000${n}`;

async function writeUploadQueue(home) {
  const folder = join(home, "data", "Quorvane", "data");
  await mkdir(folder, { recursive: true });
  const now = Date.now();
  const tomorrow = now + 86_400_000;
  const batch = (id, created, status, rest) =>
    "INSERT INTO ingest_batches (batch_id, live_id, user_id, created_at, final, status, body_gz, gz_bytes, " +
    "raw_bytes, rows, attempts, next_attempt_at_ms, last_attempt_at_ms, last_error_code, reject_reason) " +
    `VALUES ('${id}', 'l-1', '${kAccount.userId}', '${created}', 0, '${status}', X'1F8B0800', 4, 10, 7, ${rest});`;
  const sql = [
    kBatchTable,
    batch(batchId(1), "2026-12-01T10:00:00.000Z", "rejected", `1, 0, ${now}, 'HTTP_413', 'too_large'`),
    batch(batchId(2), "2026-12-01T10:10:00.000Z", "pending", `0, ${tomorrow}, NULL, NULL, NULL`),
    batch(batchId(3), "2026-12-01T10:20:00.000Z", "pending", `1, ${tomorrow}, ${now}, 'HTTP_500', NULL`),
  ].join("\n");
  await promisify(execFile)("sqlite3", [join(folder, "agent.db"), sql]);
}

// The sync screen: the queue from the agent.db written before the start; "retry now" makes the
// two pending batches due, the agent uploads them, and "sync:changed" brings the page up to date
// while the rejected batch stays with its reason.
async function syncScreen(page, socket, cloud) {
  const states = () =>
    page.$$eval("[data-testid=sync-batch]", (items) =>
      items.map((item) => `${item.getAttribute("data-batch-id").slice(-1)} ${item.getAttribute("data-status")}`),
    );
  await page.click("nav a[data-screen=sync]");
  await page.waitForSelector("[data-testid=sync-batches]");
  const listed = await states();
  check(
    "the sync screen lists the stored batches, newest first",
    listed.join(",") === "3 pending,2 pending,1 rejected",
    listed.join(","),
  );
  const reason = await page.textContent(`[data-batch-id="${batchId(1)}"] [data-testid=sync-batch-reason]`);
  check("the rejected batch shows its reason", reason === "El servidor lo rechazó: too_large", reason ?? "");
  const pendingBefore = await page.textContent("[data-testid=sync-pending-batches]");
  const reply = await afterReply(page, socket, "sync_retry_now", () => page.click("[data-testid=sync-retry]"));
  await page.waitForFunction(
    () => document.querySelector("[data-testid=sync-page]")?.getAttribute("data-pending") === "0",
  );
  const after = await states();
  check(
    "retry now uploads the two pending batches and sync:changed shows them gone",
    pendingBefore === "2" &&
      after.join(",") === "3 confirmed,1 rejected" &&
      cloud.requests.filter((r) => r === "POST /v1/ingest/batches").length === 2,
    `${reply}: ${after.join(",")}; ${cloud.requests.join(", ")}`,
  );
  await page.screenshot({ path: join(artifacts, "agent-sync.png"), fullPage: true });
}

// The control channel after login: the hello exchange, the home's channel line, and the frame's
// refresh button, which the agent's cooldown holds after a refresh, also in the page opened again.
// Answers the bridge socket of the page opened again.
async function controlChannel(page, socket, cloud) {
  await cloud.asked("WS hello");
  await page.waitForSelector("[data-testid=home-channel][data-status=connected_ws]");
  const line = (await page.textContent("[data-testid=home-channel]"))?.trim() ?? "";
  check(
    "after login the channel says hello and the home shows it connected",
    line === "Canal con la nube: Conectado" && cloud.control.connections.at(-1)?.messages[0] === "hello",
    `${line}; ${JSON.stringify(cloud.control.connections.map((c) => c.messages))}`,
  );

  const button = "[data-testid=refresh-button]";
  const reply = await afterReply(page, socket, "state_refresh", () => page.click(button));
  await page.waitForSelector(".qv-toast");
  const toasts = await page.$$eval(".qv-toast span", (spans) => spans.map((span) => span.textContent));
  const label = (await page.textContent(button))?.trim() ?? "";
  check(
    "a refresh fetches the agent state and the button then counts down, disabled",
    reply === "ok" &&
      (toasts.includes("Datos actualizados") || toasts.includes("Todo está al día")) &&
      /^Actualizar \(\d+ s\)$/.test(label) &&
      (await page.isDisabled(button)) &&
      cloud.requests.includes("GET /v1/agent/state"),
    `${reply}: ${label}; ${toasts.join(" | ")}`,
  );

  const reopened = page.waitForEvent("websocket");
  await page.reload();
  const socketAgain = await reopened;
  await page.waitForSelector(`${button}:disabled`);
  const labelAgain = (await page.textContent(button))?.trim() ?? "";
  check(
    "the page opened again reads the agent's cooldown (state_status) and keeps the button waiting",
    /^Actualizar \(\d+ s\)$/.test(labelAgain),
    labelAgain,
  );
  return socketAgain;
}

// The channel lost: the fake closes it and refuses the next handshakes; the home says offline
// with the wait before the next attempt.
async function channelLost(page, cloud) {
  await page.click("nav a[data-screen=home]");
  cloud.closeAndRefuse(1011);
  await page.waitForSelector("[data-testid=home-channel][data-status=offline]");
  const line = (await page.textContent("[data-testid=home-channel]"))?.trim() ?? "";
  check(
    "once the fake closes and refuses the channel, the home shows it offline with the next attempt",
    /^Canal con la nube: Sin conexión Nuevo intento en \d+ s$/.test(line),
    line,
  );
}

// The live profiles the agent pulled after login; a duplicate and a delete go back to the fake;
// a timeout out of range is refused beside its field; the live screen picks the active profile.
async function liveProfiles(page, cloud) {
  const names = () => page.$$eval("[data-testid=lp-card-name]", (items) => items.map((item) => item.textContent));
  await page.click("nav a[data-screen=live_profiles]");
  await page.waitForSelector("[data-testid=lp-list][data-count='2']");
  const listed = await names();
  check(
    "after login the profiles pulled from the cloud are listed",
    [...listed].sort().join(",") === "Mañanas,Stream de noche",
    listed.join(","),
  );

  await page.click("[data-profile-id=p-1] [data-testid=lp-duplicate]");
  await page.waitForSelector("[data-testid=lp-list][data-count='3']");
  const copy = await page.$eval("[data-testid=lp-card]", (card) => ({
    id: card.getAttribute("data-profile-id"),
    name: card.querySelector("[data-testid=lp-card-name]")?.textContent,
  }));
  await cloud.asked(`PUT /v1/live-profiles/${copy.id}`);
  check(
    'a duplicate shows as "<name> (copia)" and reaches the cloud',
    copy.name === "Stream de noche (copia)" && cloud.profiles.get(copy.id)?.name === "Stream de noche (copia)",
    JSON.stringify(copy),
  );

  await page.click("[data-profile-id=p-2] [data-testid=lp-delete]");
  await page.click("[data-profile-id=p-2] [data-testid=lp-delete-confirm]");
  await page.waitForSelector("[data-testid=lp-list][data-count='2']");
  await cloud.asked("DELETE /v1/live-profiles/p-2");
  check(
    "a deleted profile leaves the list and the cloud",
    !(await names()).includes("Mañanas") && !cloud.profiles.has("p-2"),
    (await names()).join(","),
  );

  await page.fill("#lp-tts-timeout", "20000");
  await page.click("[data-testid=lp-settings-save]");
  await page.waitForSelector("[data-field=tts_timeout_ms]");
  const refused = (await page.textContent("[data-field=tts_timeout_ms]"))?.trim() ?? "";
  check(
    "a speech timeout out of range is refused beside its field",
    refused === "Escribe un valor en el rango 500-15000." &&
      (await page.getAttribute("#lp-tts-timeout", "aria-invalid")) === "true",
    refused,
  );
  await page.screenshot({ path: join(artifacts, "agent-live-profiles.png"), fullPage: true });

  await page.click("nav a[data-screen=live]");
  await page.waitForSelector("[data-testid=live-profile-pick][data-reason=none]");
  await page.click("[data-testid=live-profile-select] [role=combobox]");
  await page.click("[data-testid=live-profile-select] [role=option][data-value=p-1]");
  await page.waitForSelector("[data-testid=live-profile-pick][data-active=p-1][data-reason=chosen]");
  check("the live screen makes the chosen profile the active one", true);
}

// The profile editor against the agent: a profile from the "thanks_voice" template whose speech
// becomes a wait, saved and uploaded; a test fire of its rule counts 3, 2, 1, 0 on the rule and its
// run ends in the activity list; exported to a file and imported back as a second profile.
async function profileEditor(page, agent, cloud) {
  const choose = async (testId, value) => {
    await page.click(`[data-testid=${testId}] [role=combobox]`);
    await page.click(`[data-testid=${testId}] [role=option][data-value="${value}"]`);
  };
  await page.click("nav a[data-screen=live_profiles]");
  await page.waitForSelector("[data-testid=lp-list][data-count='2']");
  await page.click("[data-testid=lp-new]");
  await page.check("[data-testid=lp-template-thanks_voice]");
  await page.fill("#lp-new-name", "Gracias y espera");
  await page.click("[data-testid=lp-new-start]");
  await page.waitForSelector("[data-testid=lp-editor][data-unsaved=true]");
  const named = await page.inputValue("#lp-profile-name");
  await page.click("[data-testid=lp-step-next]");
  const rule = await page.getAttribute("[data-testid=lp-rule]", "data-rule-id");
  check(
    'the "thanks_voice" template opens with its rule, unsaved',
    named === "Gracias y espera" && /^[0-9a-f-]{36}$/.test(rule ?? ""),
    `${named} ${rule}`,
  );

  await page.click("[data-testid=lp-rule-open]");
  await page.fill("#lp-rule-name", "Gracias con pausa");
  await page.click("[data-testid=lp-step-next]");
  const spoken = await page.inputValue("#lp-action-0-text");
  await choose("lp-action-kind", "wait");
  await page.click("[data-testid=lp-action-add]");
  await page.fill("#lp-action-1-ms", "1500");
  await page.screenshot({ path: join(artifacts, "agent-live-profile-actions.png"), fullPage: true });
  await choose("lp-action-kind", "sound.play");
  await page.click("[data-testid=lp-action-add]");
  const sound = join(agent.home, "ding.wav");
  await agent.answerFileDialogs(sound);
  await page.click("[data-testid=lp-sound-pick]");
  await page.waitForFunction((path) => document.querySelector("#lp-action-2-file")?.value === path, sound);
  await agent.answerFileDialogs(null);
  check("the sound field's file comes through the agent's file dialog", true);
  await page.click("[data-testid=lp-action][data-action='sound.play'] [data-testid=lp-action-remove]");
  await page.click("[data-testid=lp-action][data-action='tts.say'] [data-testid=lp-action-remove]");
  await page.click("[data-testid=lp-save]");
  await page.waitForSelector("[data-testid=lp-editor][data-unsaved=false]");
  const id = await page.getAttribute("[data-testid=lp-editor]", "data-profile-id");
  await cloud.asked(`PUT /v1/live-profiles/${id}`);
  const uploaded = cloud.profiles.get(id);
  check(
    "the edited profile is saved with an id of the agent and reaches the cloud",
    spoken === "¡Gracias por {regalo}, {nombre}!" &&
      uploaded?.name === "Gracias y espera" &&
      JSON.stringify(uploaded?.rules?.[0]?.actions) ===
        JSON.stringify([{ action_key: "wait", params: { ms: 1500, start: "after_previous" } }]) &&
      uploaded?.rules?.[0]?.name === "Gracias con pausa",
    `${spoken}; ${JSON.stringify(uploaded)}`,
  );

  await page.click("[data-testid=lp-step-rules]");
  await page.evaluate(() => {
    window.__qvCountdown = [];
    new MutationObserver(() => {
      const seconds = document.querySelector("[data-testid=lp-rule-countdown]")?.getAttribute("data-seconds");
      if (seconds && window.__qvCountdown.at(-1) !== seconds) window.__qvCountdown.push(seconds);
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
  });
  await page.click("[data-testid=lp-rule-test]");
  const finished = `[data-testid=lp-now-row][data-status=done]:has-text("Gracias con pausa")`;
  await page.waitForSelector(finished, { timeout: kStepMs });
  const counted = await page.evaluate(() => window.__qvCountdown);
  const row = (await page.textContent(finished))?.trim() ?? "";
  check(
    "a test fire of the rule counts 3, 2, 1, 0 and its run ends in the activity list",
    counted.join(",") === "3,2,1,0" && row.includes("Prueba"),
    `${counted.join(",")}; ${row}`,
  );
  await page.screenshot({ path: join(artifacts, "agent-live-profile-editor.png"), fullPage: true });

  await page.click("[data-testid=lp-close]");
  await page.waitForSelector("[data-testid=lp-list][data-count='3']");
  const file = join(agent.home, "gracias.qvlp");
  await agent.answerFileDialogs(file);
  await page.click(`[data-profile-id="${id}"] [data-testid=lp-export]`);
  await page.waitForSelector('.qv-toast:has-text("Perfil exportado")');
  await page.click("[data-testid=lp-import]");
  await page.waitForSelector("[data-testid=lp-list][data-count='4']");
  await agent.answerFileDialogs(null);
  const names = await page.$$eval("[data-testid=lp-card-name]", (items) => items.map((item) => item.textContent));
  const exported = await stat(file).catch(() => null);
  check(
    "export then import gives a second profile",
    exported !== null && exported.size > 0 && names.filter((name) => name?.startsWith("Gracias y espera")).length === 2,
    `${exported?.size}; ${names.join(",")}`,
  );
}

// A "quorvane://" link given to a second launch reaches the running agent, which asks the page
// to show its screen ("navigate:requested").
async function deepLinks(page, agent) {
  const follow = async (link, testId) => {
    const ended = await agent.launchAgain([link], kStepMs);
    await page.waitForSelector(`[data-testid=${testId}]`);
    return ended;
  };
  const toAccount = await follow("quorvane://cuenta", "account-page");
  check(
    "a link given to a second launch opens its screen",
    toAccount?.code === 0 && (await page.evaluate(() => location.hash)) === "#/account",
    JSON.stringify(toAccount),
  );
  const toHome = await follow("QUORVANE://inicio", "home-page");
  check("the link's scheme is matched without regard to case", toHome?.code === 0, JSON.stringify(toHome));
}

// The account screen against the agent's account commands and the fake cloud's account: the
// TikTok link by hand, the Roblox lookup and link, and the deletion, which signs out.
async function accountScreen(page, cloud) {
  const text = async (selector) => (await page.textContent(selector))?.trim() ?? "";
  await page.click("nav a[data-screen=account]");
  await page.waitForSelector("[data-testid=tiktok-link][data-state=none]");
  check(
    "the account screen shows the signed-in address",
    (await text("[data-testid=account-email]")) === kAccount.email,
  );

  await page.fill("#manual-unique_id", " https://www.tiktok.com/@Ana.Otra?lang=es ");
  await page.click("[data-testid=tiktok-manual] button[type=submit]");
  await page.waitForSelector("[data-testid=tiktok-link][data-state=manual]");
  check(
    "a pasted profile address is linked by hand as its handle",
    (await text("[data-testid=tiktok-handle]")) === "@ana.otra",
  );

  await page.fill("#roblox-user-id", "999");
  await page.click("[data-testid=roblox-link] button[type=submit]");
  await page.waitForSelector("[data-testid=roblox-error]");
  const refused = await text("[data-testid=roblox-error]");
  check(
    "an unknown Roblox user is told by its reason",
    refused === "No hay ningún usuario de Roblox con ese ID.",
    refused,
  );
  await page.fill("#roblox-user-id", "261");
  await page.click("[data-testid=roblox-link] button[type=submit]");
  await page.waitForSelector("[data-testid=roblox-found] button");
  await page.click("[data-testid=roblox-found] button");
  await page.waitForFunction(() => document.querySelector("[data-testid=roblox-linked]")?.textContent?.includes("261"));
  const linked = await text("[data-testid=roblox-linked]");
  check("the looked-up Roblox user is linked", linked === "Vinculada: Shedletsky (@shedletsky), ID 261", linked);
  await page.screenshot({ path: join(artifacts, "agent-account.png"), fullPage: true });

  await page.click("[data-testid=delete-start]");
  await page.fill("#delete-password", "wrong password");
  await page.click("[data-testid=delete-confirm]");
  await page.waitForSelector("[data-testid=delete-account] [data-testid=form-error]");
  check("a wrong password keeps the account", (await page.$("[data-testid=account-page]")) !== null);
  await page.fill("#delete-password", kAccount.password);
  await page.click("[data-testid=delete-confirm]");
  await page.waitForSelector("[data-testid=login-page]");
  check(
    "after the deletion the app leaves the account screen, signed out",
    (await page.getAttribute("[data-testid=session]", "data-state")) === "logged_out" &&
      cloud.requests.filter((r) => r === "DELETE /v1/account").length === 2,
    cloud.requests.join(", "),
  );
}

// The rules screen of the fake cloud's game: the agent's requests with the session's token,
// the game's rules listed, and editing off since the user's flags do not turn it on.
async function rulesScreen(page, cloud) {
  const before = cloud.requests.length;
  await page.evaluate((game) => {
    location.hash = `#/rules/${game}`;
  }, kRulesGame);
  await page.waitForSelector("[data-testid=rules-page][data-state=ready]");
  check(
    "the rules screen opens the game from the cloud",
    (await page.textContent("h1")) === "Reglas de Carrera de Ranas",
  );
  // The flags are also read by services running beside the screen (updates, the Roblox bridge), so
  // the screen's own reads are its four game requests and at least one of the flags.
  const asked = cloud.requests.slice(before).filter((r) => r.startsWith("GET /v1/games/") || r === "GET /v1/flags/me");
  const gameReads = asked.filter((r) => r.startsWith("GET /v1/games/"));
  check(
    "opening asked the cloud for the game, its actions, rules, templates and the flags",
    gameReads.length === 4 && new Set(gameReads).size === 4 && asked.includes("GET /v1/flags/me"),
    asked.join(", "),
  );
  const listed = await page.$$eval("[data-testid=rules-list] > li", (items) => items.map((li) => li.dataset.rule));
  check("the game's rules are listed", listed.join(",") === "r1", listed.join(","));
  check("the flags turn editing off", (await page.$("[data-testid=rules-disabled]")) !== null);
  check(
    "the configuration's version is shown",
    (await page.textContent("[data-testid=rules-version]"))?.startsWith("Versión 7") === true,
  );
  await page.screenshot({ path: join(artifacts, "agent-rules.png") });
}

// The home's local API panel over the agent's own `local_api_snapshot`: the status it answers
// (listening on its port, or the bind's error) is what the panel shows, with no game connected.
async function localApiPanel(page, socket) {
  await page.click("nav a[data-screen=settings]");
  const reply = replyTo(socket, "local_api_snapshot");
  await page.click("nav a[data-screen=home]");
  const answer = await reply;
  const status = answer.ok ? answer.result : null;
  check(
    "local_api_snapshot answers the local API's status",
    status !== null &&
      Number.isInteger(status.port) &&
      Array.isArray(status.connected_games) &&
      status.connected_games.length === 0 &&
      status.live === null,
    JSON.stringify(answer),
  );
  const shown = await page.textContent("[data-testid=local-api-status]");
  const state = status?.listening
    ? "Escuchando"
    : status?.listen_error === "port_in_use"
      ? "Otro programa usa el puerto"
      : "";
  check("home's local API panel shows that status", shown === `Puerto ${status?.port} ${state}`, shown ?? "");
  await page.screenshot({ path: join(artifacts, "agent-home-local-api.png"), fullPage: true });
}

// An open overlay page and the harness page follow the UI language: a switch to English reaches
// the saved overlay's page as a snapshot in English and opens the harness in English; then back.
// The fake cloud keeps no account preferences: the agent keeps the change on this computer.
async function pagesFollowTheLanguage(page, socket) {
  const address = new URL(await page.inputValue("[data-overlay='1'] [data-testid=overlay-address]"));
  const harnessLang = async () =>
    /<html lang="([a-z]+)"/.exec(await (await fetch(new URL("/harness", address))).text())?.[1] ?? "";
  const overlay = await page.context().newPage();
  try {
    await overlay.goto(address.href);
    await overlay.waitForSelector("#qvn-root[data-kind=timer]", { state: "attached" });
    const before = [await overlay.getAttribute("html", "lang"), await harnessLang()];
    await afterReply(page, socket, "preferences_set_language", () => chooseLanguage(page, "en"));
    // Well within the page's 30 s ping, after which any snapshot would carry the new language.
    await overlay.waitForSelector("html[lang=en]", { state: "attached", timeout: 10_000 });
    const after = [await overlay.getAttribute("html", "lang"), await harnessLang()];
    check(
      "after a switch to English the open overlay page and the harness are in English",
      before.join(",") === "es,es" && after.join(",") === "en,en",
      `${before.join(",")} -> ${after.join(",")}`,
    );
    await afterReply(page, socket, "preferences_set_language", () => chooseLanguage(page, "es"));
    await overlay.waitForSelector("html[lang=es]", { state: "attached" });
  } finally {
    await overlay.close();
  }
}

// The overlays screen over the agent's own list and built-in package (the account's agent state
// turns overlays on): a countdown previewed in the editor's frame and saved from the editor is
// listed with the local API's address, and its live panel starts the timer on the local API's
// overlay runtime.
async function overlaysScreen(page, socket) {
  const listed = replyTo(socket, "overlays_list");
  await page.click("nav a[data-screen=overlays]");
  const list = await listed;
  await page.waitForSelector("[data-testid=overlays-page][data-state=ready]");
  check(
    "the overlays screen lists the agent's overlays",
    list.ok && list.result.items.length === 0,
    JSON.stringify(list.error ?? {}),
  );
  check("with the account's flag on, overlays can be made", (await page.$("[data-testid=overlays-disabled]")) === null);

  // The preview frame holds the agent's overlay page in demo mode, which asks the local API nothing.
  const asked = [];
  const onRequest = (request) => {
    if (/\/v1\/overlays\//.test(request.url())) asked.push(request.url());
  };
  page.on("request", onRequest);
  await page.selectOption("#overlay-new-kind", "timer");
  await page.click("[data-testid=overlays-add]");
  await page.waitForSelector("[data-testid=overlay-editor][data-kind=timer]");
  await page.fill("#overlay-name", "Cuenta atrás");
  await page.fill("#overlay-param-duration", "120");
  const preview = page.frameLocator("[data-testid=overlay-preview]");
  await preview.locator("#qvn-root[data-kind=timer]").waitFor();
  // 120 s, not the default 300 s: the unsaved duration reached the page.
  await preview.locator("#qvn-root", { hasText: /2:00|1:[45]\d/ }).waitFor();
  const status = await preview.locator("html").getAttribute("data-qvn-status");
  page.off("request", onRequest);
  check(
    "the editor previews the countdown on the agent's overlay page in demo mode",
    status === "demo" && asked.length === 0,
    `${status}: ${asked.join(" ")}`,
  );
  const saved = await afterReply(page, socket, "overlays_save", () => page.click("[data-testid=overlay-save]"));
  await page.waitForSelector("[data-testid=overlay-card][data-overlay='1']");
  const address = await page.inputValue("[data-overlay='1'] [data-testid=overlay-address]");
  check(
    "the agent stores the overlay and its card shows the page address",
    saved === "ok" && address === `http://127.0.0.1:${list.result.port}/overlay/1`,
    `${saved}: ${address}`,
  );

  await page.click("[data-overlay='1'] [data-testid=overlay-live]");
  await page.waitForSelector("[data-testid=overlay-live-panel] [data-action=start]");
  const started = await afterReply(page, socket, "overlays_action", () => page.click("[data-action=start]"));
  await page.waitForSelector("[data-testid=overlay-live-panel] [data-action=pause]");
  const clock = (await page.textContent("[data-source=clock] dd")) ?? "";
  check(
    "the live panel starts the timer on the local API",
    started === "ok" && clock.startsWith("En marcha"),
    `${started}: ${clock}`,
  );
  await page.screenshot({ path: join(artifacts, "agent-overlays.png"), fullPage: true });
}

async function inBrowser(agent, server, cloud) {
  const browser = await launchChromium();
  try {
    const { context, page, problems } = await agentPage(browser, agent, kStepMs);
    const bridge = page.waitForEvent("websocket");
    bridge.catch(() => null); // awaited below; a page that fails earlier must not leave it unhandled
    await page.addInitScript({ content: await readFile(join(here, "splash_recorder.js"), "utf8") });
    await page.goto(`${server.url}/?qvBridge=${encodeURIComponent(agent.bridgeUrl)}`);

    await page.waitForSelector("#vexa-splash", { state: "detached" });
    const seen = await page.evaluate(() => window.__qvSplashSeen);
    const monotonic = seen.every((value, i) => i === 0 || value >= seen[i - 1]);
    check(
      "the splash advances to 100 and disappears",
      monotonic && seen.length > 2 && seen[0] < 100 && seen.at(-1) === 100,
      seen.join(","),
    );
    await page.waitForSelector("[data-testid=login-page]");
    check("signed out, the login screen shows", true);
    await page.screenshot({ path: join(artifacts, "agent-login.png") });

    const before = await navLabels(page);
    check("the navigation starts in Spanish", before[0] === "Inicio", before.join(","));
    let socket = await bridge;
    await group("language and theme", () => languageAndTheme(page, socket, before));
    await group("login", () => login(page, cloud));
    await group("control channel", async () => {
      socket = await controlChannel(page, socket, cloud);
    });
    await group("local API panel", () => localApiPanel(page, socket));
    await group("live profiles", () => liveProfiles(page, cloud));
    await group("profile editor", () => profileEditor(page, agent, cloud));
    await group("overlays", () => overlaysScreen(page, socket));
    await group("pages in the UI language", () => pagesFollowTheLanguage(page, socket));
    await group("sync", () => syncScreen(page, socket, cloud));
    await group("deep links", () => deepLinks(page, agent));
    await group("rules", () => rulesScreen(page, cloud));
    await group("channel lost", () => channelLost(page, cloud));
    await group("account", () => accountScreen(page, cloud));
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
  } finally {
    await browser.close();
  }
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  const cloud = await startFakeCloud(kAccount, { liveProfiles: kLiveProfiles });
  const server = await startStaticServer(join(ui, "dist"));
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
      prepareHome: writeUploadQueue,
      // The overlay package refresh asks the fake, which has no package: the built-in one stays.
      env: { QV_OVERLAY_CDN_BASE_URL: cloud.url },
    });
    try {
      await group("the page against the agent", () => inBrowser(agent, server, cloud));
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
    await server.close();
    await cloud.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
