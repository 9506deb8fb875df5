// ui/e2e/run.mjs - opens the built UI (ui/dist) in Debian's Chromium, headless, and checks the
// start page, the frame, deep links, registering, the home screen's local API panel and the live
// screen: first with a fake window bridge (`window.qvShell`), then through a fake of the agent's
// test bridge (the page opened with "?qvBridge=ws://127.0.0.1:<port>/", the token sent by the
// browser as the handshake's Authorization header). With the window bridge it also goes through the account screen's links
// and the deletion. Screenshots go to ui/test-artifacts.
//
// Usage: node e2e/run.mjs   (after npm run build). CHROMIUM overrides /usr/bin/chromium.
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { check, reportChecks, runChecks } from "./checks.mjs";
import { startFakeTestBridge } from "./fake_test_bridge.mjs";
import { startStaticServer } from "./static_server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, "..");
const artifacts = join(ui, "test-artifacts");

const navLabels = (page) => page.$$eval("nav a", (links) => links.map((a) => a.textContent));

// The "live" screen against the stand-in's capture session: a refused start, an observer session
// that streams, pushed activity (a viewer's name made of markup stays text), counters, stop, and
// the TikTok login.
async function captureScreen(page) {
  await page.click("nav a[data-screen=live]");
  await page.waitForSelector("[data-testid=capture-status][data-state=idle]");
  check(
    "the live screen shows the idle capture and that observer mode is allowed",
    (await page.getAttribute("[data-testid=capture-observer-allowed]", "data-allowed")) === "true",
  );
  await page.check("input[name=capture-mode][value=observer]");
  await page.fill("#capture-handle", "a");
  await page.click("[data-testid=capture-start]");
  const refusal = await page.textContent("[data-testid=capture-connect] [data-testid=form-error]");
  check(
    "a refused start shows the catalogue's text of its code",
    refusal === "Escribe un usuario de TikTok válido: de 2 a 24 letras, números, «_» o «.».",
    refusal ?? "",
  );
  const accent = await page.$eval(
    "input[name=capture-mode][value=observer]",
    (radio) => getComputedStyle(radio).accentColor,
  );
  const gold = await themeColour(page, "var(--gold)");
  check("the mode radio buttons take the theme's gold", accent === gold, `${accent} (gold ${gold})`);
  await page.fill("#capture-handle", "@ana_live");
  await page.click("[data-testid=capture-start]");
  await page.waitForSelector("[data-testid=capture-status][data-state=streaming]");
  check(
    "an observer start reaches streaming through the pushed statuses",
    (await page.textContent("[data-testid=capture-live]")) === "En directo: @ana_live" &&
      (await page.$("[data-testid=capture-connect] [data-testid=form-error]")) === null,
  );

  const hostile = '<img src=x onerror="window.__qvInjected=1">';
  const item = (id, type, extra) => ({
    id,
    type,
    ts: "2026-12-14T17:20:06.000Z",
    uniqueId: "viewer_1",
    nickname: hostile,
    avatarUrl: null,
    giftName: null,
    giftImageUrl: null,
    count: null,
    streakTotal: null,
    streakEnded: null,
    text: null,
    likeTotal: null,
    viewersCurrent: null,
    months: null,
    ...extra,
  });
  const batch = [
    item("tt:1", "comment", { text: "<b>hola</b>" }),
    item("tt:2", "gift", { giftName: "Rose", count: 1, streakTotal: 1, streakEnded: false }),
    item("tt:3", "gift", { giftName: "Rose", count: 4, streakTotal: 5, streakEnded: true }),
    item("tt:4", "like", { nickname: "Bea", count: 15, likeTotal: 15 }),
    item("ag:5", "viewers", { uniqueId: null, nickname: null, viewersCurrent: 42 }),
  ];
  await page.evaluate(async (items) => {
    window.__qvFakeEmit("capture://events", items);
    const status = await window.qvShell.invoke("capture_status");
    window.__qvFakeEmit("capture://status", {
      ...status,
      counters: { ...status.counters, gifts: 5, diamonds: 5, likes: 15, comments: 1, viewers: 42 },
    });
  }, batch);
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=capture-feed] li").length === 3);
  const rows = await page.$$eval("[data-testid=capture-feed] li", (items) =>
    items.map((li) => [
      li.dataset.type,
      li.querySelector(".qv-capture-who")?.textContent,
      li.querySelector(".qv-capture-what")?.textContent,
    ]),
  );
  check(
    "pushed activity appears newest first, one row per gift streak, without viewer counts",
    JSON.stringify(rows) ===
      JSON.stringify([
        ["like", "Bea", "me gusta ×15"],
        ["gift", hostile, "envió Rose ×4 · racha terminada ×5"],
        ["comment", hostile, "<b>hola</b>"],
      ]),
    JSON.stringify(rows),
  );
  const injected = await page.evaluate(
    () =>
      window.__qvInjected === undefined &&
      document.querySelector("[data-testid=capture-feed] img, [data-testid=capture-feed] b") === null,
  );
  check("a viewer's nickname and comment made of markup are shown as text", injected);
  await page.waitForFunction(() => document.querySelector("[data-counter=gifts] dd")?.textContent === "5");
  check("the counters follow the pushed status", (await page.textContent("[data-counter=viewers] dd")) === "42");
  await page.screenshot({ path: join(artifacts, "capture.png") });
  for (const size of [
    { width: 1280, height: 800 },
    { width: 800, height: 640 },
  ]) {
    await page.setViewportSize(size);
    const rows = await page.$$eval("[data-testid=capture-feed] li", (items) =>
      items.map((li) => li.getBoundingClientRect().bottom),
    );
    check(
      `at ${size.width}x${size.height} the activity list is in view without scrolling`,
      rows.length === 3 && rows.every((bottom) => bottom <= size.height),
      rows.join(","),
    );
  }
  await page.screenshot({ path: join(artifacts, "capture-800x640.png") });
  await page.setViewportSize({ width: 1280, height: 800 });

  await page.click("[data-testid=capture-stop]");
  await page.waitForSelector("[data-testid=capture-status][data-state=idle]");
  const reason = await page.textContent("[data-testid=capture-end-reason]");
  check("stop ends the session and shows why", reason === "Detuviste la captura.", reason ?? "");

  await page.click("[data-testid=capture-open-login]");
  const login = await page.textContent("[data-testid=capture-login]");
  check(
    "the TikTok login shows the account signed in in Chrome",
    login === "Sesión de TikTok en Chrome: @ana.streams",
    login ?? "",
  );
}

// The colour a CSS value of the page's theme computes to.
const themeColour = (page, value) =>
  page.evaluate((css) => {
    const probe = document.createElement("span");
    probe.style.color = css;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, value);

// A typed value is shown in the text colour, and the language select has glyphs for every name.
async function inputsAndLanguageNames(page) {
  await page.fill("#field-email", "ana@example.com");
  const typed = await page.$eval("#field-email", (input) => getComputedStyle(input).color);
  const fg = await themeColour(page, "var(--fg)");
  const errorColour = await themeColour(page, "var(--error)");
  check(
    "a filled input shows its value in the text colour, not in the error colour",
    typed === fg && typed !== errorColour,
    `${typed} (text ${fg}, error ${errorColour})`,
  );
  await page.fill("#field-email", "");
  await page.click("[data-testid=language-select] [role=combobox]");
  const faces = await page.evaluate(async () => {
    const names = [...document.querySelectorAll("[data-testid=language-select] [role=option]")].map(
      (o) => o.textContent,
    );
    const option = document.querySelector("[data-testid=language-select] [role=option][data-value=ja]");
    const loaded = await document.fonts.load(`16px ${getComputedStyle(option).fontFamily}`, names.join(""));
    return loaded.map((face) => face.family.replace(/["']/g, ""));
  });
  check(
    "the language select's own font holds the Japanese and Chinese names",
    faces.includes("Vexa Languages"),
    faces.join(","),
  );
  await page.screenshot({ path: join(artifacts, "language-select.png") });
  await page.keyboard.press("Escape");
}

async function chooseLanguage(page, code) {
  await page.click("[data-testid=language-select] [role=combobox]");
  await page.click(`[data-testid=language-select] [role=option][data-value=${code}]`);
}

// A page over the fake window bridge, the fake back end started with `options`.
async function shellPage(browser, fakeShell, pageUrl, options, problems) {
  const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  await page.addInitScript({ content: `window.__qvFakeOptions = ${JSON.stringify(options)};\n${fakeShell}` });
  await page.goto(pageUrl);
  await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
  return { context, page };
}

async function deepLinks(browser, fakeShell, pageUrl) {
  const problems = [];
  const { context, page } = await shellPage(
    browser,
    fakeShell,
    `${pageUrl}/`,
    { pendingRoute: "cuenta", signedInAs: "ana@example.com" },
    problems,
  );
  await page.waitForSelector("[data-testid=account-page]");
  check("a deep link pending at start opens its screen", (await page.evaluate(() => location.hash)) === "#/account");
  await page.evaluate(() => window.__qvFakeEmit("navigate:requested", { target: "inicio" }));
  await page.waitForSelector("[data-testid=home-page]");
  const afterUnknown = await page.evaluate(() => {
    window.__qvFakeEmit("navigate:requested", { target: "ajustes" });
    return location.hash;
  });
  await page.evaluate(() => window.__qvFakeEmit("navigate:requested", { target: "cuenta" }));
  await page.waitForSelector("[data-testid=account-page]");
  check(
    "navigate:requested switches screens, and an unknown target is ignored",
    afterUnknown === "#/home",
    afterUnknown,
  );
  check("no script errors with deep links", problems.length === 0, problems.join(" | "));
  await context.close();
}

async function registration(browser, fakeShell, pageUrl) {
  const problems = [];
  const { context, page } = await shellPage(browser, fakeShell, `${pageUrl}/#/register`, {}, problems);
  await page.waitForSelector("[data-testid=register-page]");
  await page.fill("#field-email", "Nueva@Example.com");
  await page.fill("#field-password", "a long password");
  await page.click("[data-testid=register-page] button[type=submit]");
  const termsError = await page.textContent("[data-field=accept_terms]");
  check(
    "registering without the terms shows the field's text",
    termsError === "Este campo es obligatorio.",
    termsError ?? "",
  );
  await page.check("input[name=accept_terms]");
  await page.click("[data-testid=register-page] button[type=submit]");
  await page.waitForSelector("[data-testid=register-verification]");
  const state = await page.getAttribute("[data-testid=verification-state]", "data-state");
  const text = await page.textContent("[data-testid=register-verification]");
  check(
    "after registering, the screen shows the verification state",
    state === "pending" && text?.includes("Confirma tu correo nueva@example.com") === true,
    `${state}: ${text}`,
  );
  await page.screenshot({ path: join(artifacts, "register-verification.png") });
  const focusedAfter = async (key) => {
    await page.keyboard.press(key);
    return page.evaluate(() => document.activeElement?.closest("[role=dialog]") !== null);
  };
  const kept = [await focusedAfter("Tab"), await focusedAfter("Shift+Tab"), await focusedAfter("Tab")];
  check("the dialog keeps the keyboard focus inside", kept.every(Boolean), kept.join(","));
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=home-page]");
  const homeError = await page.textContent("[data-testid=home-page] [data-testid=form-error]");
  check(
    "then home shows the overview's refusal as the catalogue's text",
    homeError === "Confirma tu correo electrónico para continuar.",
    homeError ?? "",
  );
  check("no script errors while registering", problems.length === 0, problems.join(" | "));
  await context.close();
}

const text = async (page, selector) => (await page.textContent(selector))?.trim() ?? "";

// The account screen against the stand-in, signed in: the TikTok link by hand, through Chrome
// (mismatch, cancel, verified after signing in), the Roblox lookup and link, and the deletion.
async function accountScreen(page) {
  await page.click("nav a[data-screen=account]");
  await page.waitForSelector("[data-testid=tiktok-link][data-state=none]");
  check(
    "the account screen shows the overview",
    (await text(page, "[data-testid=account-email]")) === "ana@example.com",
  );

  await page.fill("#manual-unique_id", "  https://www.tiktok.com/@Ana.Otra?lang=es ");
  const preview = await text(page, "[data-testid=tiktok-manual-preview]");
  check("a pasted profile address shows the handle it stores", preview === "Se guardará como @ana.otra", preview);
  await page.fill("#manual-tiktok_user_id", "0123");
  await page.click("[data-testid=tiktok-manual] button[type=submit]");
  await page.waitForSelector("[data-testid=tiktok-manual] [data-field=tiktok_user_id]");
  check(
    "a refused numeric id is told beside its field",
    (await text(page, "[data-testid=tiktok-manual] [data-field=tiktok_user_id]")) ===
      "Escribe solo números, sin ceros a la izquierda (hasta 20 dígitos).",
  );
  await page.fill("#manual-tiktok_user_id", "");
  await page.click("[data-testid=tiktok-manual] button[type=submit]");
  await page.waitForSelector("[data-testid=tiktok-link][data-state=manual]");
  check("the manual link shows as not verified", (await text(page, "[data-testid=tiktok-handle]")) === "@ana.otra");

  await page.click("[data-testid=tiktok-link-chrome]");
  await page.waitForSelector("[data-testid=tiktok-link-result][data-result=mismatch]");
  const mismatch = await text(page, "[data-testid=tiktok-link-result]");
  check(
    "linking through Chrome as another account tells both handles",
    mismatch === "Tu cuenta está vinculada a @ana.otra, pero en Chrome has iniciado sesión como @ana.streams.",
    mismatch,
  );

  await page.click("[data-testid=tiktok-unlink]");
  await page.waitForSelector("[data-testid=tiktok-link][data-state=none]");
  check("unlinking removes the TikTok link", true);

  await page.evaluate(() => window.qvFakeBackend.chrome.signIn(null));
  await page.click("[data-testid=tiktok-link-chrome]");
  await page.waitForSelector("[data-testid=tiktok-linking]");
  await page.click("[data-testid=tiktok-cancel]");
  await page.waitForSelector("[data-testid=tiktok-link-result][data-result=no_session]");
  check(
    "a Chrome link waiting for a sign-in can be cancelled",
    (await page.$("[data-testid=tiktok-linking]")) === null,
  );

  await page.click("[data-testid=tiktok-link-chrome]");
  await page.waitForSelector("[data-testid=tiktok-linking]");
  await page.evaluate(() =>
    window.qvFakeBackend.chrome.signIn({ user_id: "7001", unique_id: "ana.streams", nickname: "Ana" }),
  );
  await page.waitForSelector("[data-testid=tiktok-link][data-state=verified]");
  check(
    "signing in to TikTok in Chrome links the account, verified",
    (await text(page, "[data-testid=tiktok-link-result]")) === "Cuenta de TikTok vinculada: @ana.streams." &&
      (await text(page, "[data-testid=tiktok-handle]")) === "@ana.streams",
  );

  const lookUp = async (id) => {
    await page.fill("#roblox-user-id", id);
    await page.click("[data-testid=roblox-link] button[type=submit]");
  };
  await lookUp("0261");
  await page.waitForSelector("[data-testid=roblox-link] [data-field=roblox_user_id]");
  check("a Roblox id with a leading zero is refused beside its field", true);
  await lookUp("999");
  await page.waitForSelector("[data-testid=roblox-error]");
  check(
    "an unknown Roblox user is told by its reason",
    (await text(page, "[data-testid=roblox-error]")) === "No hay ningún usuario de Roblox con ese ID.",
  );
  await lookUp("1818");
  await page.waitForSelector("[data-testid=roblox-also-place]");
  check("an id that is also a game's is warned about", true);
  await lookUp("261");
  await page.waitForFunction(
    () => document.querySelector("[data-testid=roblox-found] p")?.textContent === "Shedletsky (@shedletsky)",
  );
  await page.click("[data-testid=roblox-found] button");
  await page.waitForFunction(() =>
    document.querySelector("[data-testid=roblox-linked]")?.textContent?.includes("Shedletsky"),
  );
  check(
    "the looked-up Roblox user is linked",
    (await text(page, "[data-testid=roblox-linked]")) === "Vinculada: Shedletsky (@shedletsky), ID 261",
  );
  await page.screenshot({ path: join(artifacts, "account.png"), fullPage: true });

  await page.click("[data-testid=delete-start]");
  await page.click("[data-testid=delete-confirm]");
  await page.waitForSelector("[data-testid=delete-account] [data-field=current_password]");
  check(
    "deleting without the password asks for it beside the field",
    (await text(page, "[data-testid=delete-account] [data-field=current_password]")) === "Este campo es obligatorio.",
  );
  await page.fill("#delete-password", "wrong password");
  await page.click("[data-testid=delete-confirm]");
  await page.waitForSelector(
    "[data-testid=delete-account] [data-testid=form-error][data-code=AUTH_INVALID_CREDENTIALS]",
  );
  check("a wrong password keeps the account", (await page.$("[data-testid=account-page]")) !== null);
  await page.fill("#delete-password", "correct horse battery");
  await page.click("[data-testid=delete-confirm]");
  await page.waitForSelector("[data-testid=login-page]");
  check(
    "after the deletion the app leaves the account screen, signed out",
    (await page.evaluate(() => location.hash)) === "#/login" &&
      (await page.getAttribute("[data-testid=session]", "data-state")) === "logged_out" &&
      (await page.$$eval(".qv-toast span", (spans) => spans.map((span) => span.textContent))).includes(
        "Tu cuenta se ha eliminado.",
      ),
  );
}

// The home screen's local API panel: the status from `local_api_snapshot`, then a pushed snapshot
// (a game connected over two WebSockets and polling, a live with counters) and a pushed feed
// whose viewer name made of markup stays text.
async function localApiPanel(page) {
  await page.waitForSelector("[data-testid=local-api-status][data-listening=true]");
  check(
    "home shows the local API listening with no game",
    (await page.textContent("[data-testid=local-api-status]")) === "Puerto 17920 Escuchando" &&
      (await page.$("[data-testid=local-api-no-games]")) !== null,
  );
  const game = "0190b000-0000-7000-8000-000000000001";
  await page.evaluate((game) => {
    window.__qvFakeEmit("local-api://snapshot", {
      port: 17920,
      listening: true,
      listen_error: null,
      tiktok_state: "streaming",
      control_channel: "websocket",
      live: { live_id: "l-1", unique_id: "ana.streams", observer: false, started_at: "2026-12-14T17:20:05.500Z" },
      counters: { diamonds: 50, gifts: 5, likes: 120, comments: 7, viewers: 80 },
      connected_count: 1,
      connected_games: [
        {
          game_id: game,
          name: "Racer",
          platform: "web",
          ws_connections: 2,
          polling: true,
          connected_since: "2026-12-14T17:20:06.000Z",
          game_session_id: null,
        },
      ],
      active_game: null,
    });
    const item = (type, nickname, actions) => ({
      event: { type, user: { nickname } },
      games: [{ game_id: game, game_name: "Racer", actions }],
    });
    window.__qvFakeEmit("local-api://feed", [
      item("gift", "Bea", [{ action_key: "boost" }]),
      item("comment", '<img src=x onerror="window.__qvInjected=1">', []),
    ]);
  }, game);
  await page.waitForSelector("[data-testid=local-api-game]");
  check(
    "a pushed snapshot shows the connected game and the live's counters",
    (await page.textContent("[data-testid=local-api-game]")) === "Racer web WebSocket: 2 · consultando" &&
      (await page.textContent("[data-testid=local-api-counters] [data-counter=likes] dd")) === "120",
  );
  const items = await page.$$eval("[data-testid=local-api-feed-item]", (rows) => rows.map((row) => row.textContent));
  check(
    "a pushed feed shows the newest event first with each game's actions, markup as text",
    items.length === 2 &&
      items[0] === 'comment <img src=x onerror="window.__qvInjected=1">Racer: sin acciones' &&
      items[1] === "gift BeaRacer: acciones: boost" &&
      (await page.evaluate(() => window.__qvInjected)) === undefined,
    items.join(" | "),
  );
  await page.screenshot({ path: join(artifacts, "home-local-api.png"), fullPage: true });
}

async function throughTestBridge(browser, pageUrl) {
  const bridge = await startFakeTestBridge(here);
  try {
    const context = await browser.newContext({
      locale: "en-US",
      extraHTTPHeaders: { Authorization: `Bearer ${bridge.token}` },
    });
    const page = await context.newPage();
    await page.goto(`${pageUrl}/?qvBridge=${encodeURIComponent(bridge.url)}`);
    await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
    await page.waitForSelector("[data-testid=login-page]");
    check("through the test bridge, the page starts signed out", true);
    await page.fill("#field-email", "ana@example.com");
    await page.fill("#field-password", "correct horse battery");
    await page.click("[data-testid=login-page] button[type=submit]");
    await page.waitForSelector("[data-testid=home-page]");
    check(
      "through the test bridge, login shows the session",
      (await page.textContent("[data-testid=session]"))?.includes("ana@example.com") === true,
    );
    bridge.emit("problems:changed", {
      problems: [{ detail: "<b>disk</b>", kind: "storage_error", severity: "error", since_ms: 1 }],
    });
    await page.waitForSelector(".qv-problem");
    check(
      "through the test bridge, an event reaches the frame as text",
      (await page.textContent(".qv-problem-detail")) === "<b>disk</b>",
    );
    await context.close();
  } finally {
    await bridge.close();
  }
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  const fakeShell = (
    await Promise.all(
      ["splash_recorder.js", "fake_backend.js", "fake_shell.js"].map((name) => readFile(join(here, name), "utf8")),
    )
  ).join("\n");
  const server = await startStaticServer(join(ui, "dist"));
  const args = process.getuid?.() === 0 ? ["--no-sandbox"] : [];
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args,
  });
  try {
    const context = await browser.newContext({ locale: "es-ES", viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error") problems.push(`console: ${message.text()}`);
    });
    await page.addInitScript({ content: fakeShell });
    await page.goto(`${server.url}/`);

    await page.waitForSelector("#vexa-splash", { state: "detached", timeout: 15000 });
    const seen = await page.evaluate(() => window.__qvSplashSeen);
    const monotonic = seen.every((value, i) => i === 0 || value >= seen[i - 1]);
    const steps = [2, 60, 62, 66, 100].every((value) => seen.includes(value));
    check(
      "the splash advances through the download to 100 and disappears",
      monotonic && steps && seen.at(-1) === 100,
      seen.join(","),
    );

    await page.waitForSelector("[data-testid=login-page]");
    check("signed out, the login screen shows", true);
    await page.screenshot({ path: join(artifacts, "login.png") });
    await inputsAndLanguageNames(page);

    check(
      "the navigation starts in Spanish",
      (await navLabels(page))[0] === "Inicio",
      (await navLabels(page)).join(","),
    );
    await page.focus("[data-testid=language-select] [role=combobox]");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelector("nav a")?.textContent === "Home");
    check(
      "the language select, used from the keyboard, switches the navigation to English",
      (await navLabels(page)).join(",") ===
        "Home,Live without a game,Games,Roblox,Sync,Settings,Diagnostics,Updates,Metrics,Account,Live profiles,Voice,History,Game sessions,Overlays",
    );
    await chooseLanguage(page, "es");
    await page.waitForFunction(() => document.querySelector("nav a")?.textContent === "Inicio");
    check("and back to Spanish", (await navLabels(page))[0] === "Inicio");

    const themeBefore = await page.getAttribute("html", "data-theme");
    await page.click("[data-testid=theme-toggle]");
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "light");
    check(
      "the theme toggle sets data-theme",
      themeBefore === "dark" && (await page.getAttribute("html", "data-theme")) === "light",
    );
    await page.click("[data-testid=theme-toggle]");
    await page.waitForFunction(() => document.documentElement.getAttribute("data-theme") === "dark");

    await page.fill("#field-email", "Ana@Example.com");
    await page.fill("#field-password", "wrong password");
    await page.click("[data-testid=login-page] button[type=submit]");
    const errorText = await page.textContent("[data-testid=form-error]");
    check(
      "a wrong password shows the catalogue's text",
      errorText === "El correo o la contraseña no son correctos.",
      errorText ?? "",
    );

    await page.fill("#field-password", "correct horse battery");
    await page.click("[data-testid=login-page] button[type=submit]");
    await page.waitForSelector("[data-testid=home-page]");
    const sessionText = await page.textContent("[data-testid=session]");
    check(
      "after login the frame shows the session",
      sessionText?.includes("ana@example.com") === true,
      sessionText ?? "",
    );
    await page.screenshot({ path: join(artifacts, "home.png") });
    await localApiPanel(page);
    await captureScreen(page);

    const fontsLoaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check("16px 'Vexa Sans'") && document.fonts.check("16px 'Vexa Display'");
    });
    check("the brand's fonts load from the page's own files", fontsLoaded);
    await accountScreen(page);
    check("no script errors", problems.length === 0, problems.join(" | "));
    await context.close();
    await deepLinks(browser, fakeShell, server.url);
    await registration(browser, fakeShell, server.url);
    await throughTestBridge(browser, server.url);
  } finally {
    await browser.close();
    await server.close();
  }
  reportChecks(artifacts);
}

runChecks(main);
