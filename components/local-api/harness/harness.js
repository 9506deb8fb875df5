// The harness: connects to the events WebSocket with a game's key and shows what the game receives.
// Received text is only ever set as text; images load only from https addresses.

const TYPES = ["gift", "comment", "like", "follow", "share", "subscribe", "join", "viewers"];
const BACKOFF_S = [1, 2, 4, 8, 16, 30];
const MAX_EVENTS = 500;
const STATUS_EVERY_MS = 30000;
const STOPPING = new Set(["LOCAL_KEY_INVALID", "COMMON_VALIDATION_FAILED"]);

const $ = (id) => document.getElementById(id);
const lang = document.documentElement.lang || "es";
let texts = {};

function lookup(key) {
  const colon = key.indexOf(":");
  const ns = colon < 0 ? "common" : key.slice(0, colon);
  let node = texts[ns];
  for (const part of (colon < 0 ? key : key.slice(colon + 1)).split(".")) {
    if (node == null || typeof node !== "object") return undefined;
    node = node[part];
  }
  return typeof node === "string" ? node : undefined;
}

function t(key, vars = {}) {
  let text;
  if (typeof vars.count === "number") {
    const category = new Intl.PluralRules(lang).select(vars.count);
    text = lookup(`${key}_${category}`) ?? lookup(`${key}_other`);
  }
  text = text ?? lookup(key) ?? key;
  return text.replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name) => (name in vars ? String(vars[name]) : whole));
}

function errorText(code) {
  const key = `errors:${code}`;
  return lookup(key) === undefined ? t("errors:COMMON_INTERNAL") : t(key);
}

function translatePage() {
  for (const el of document.querySelectorAll("[data-i18n]")) el.textContent = t(el.dataset.i18n);
  for (const el of document.querySelectorAll("[data-i18n-aria]")) el.setAttribute("aria-label", t(el.dataset.i18nAria));
  for (const el of document.querySelectorAll("[data-i18n-alt]")) el.setAttribute("alt", t(el.dataset.i18nAlt));
  for (const el of document.querySelectorAll("[data-i18n-placeholder]")) el.setAttribute("placeholder", t(el.dataset.i18nPlaceholder));
  document.title = t("harness:page.title");
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

// --- connection ---------------------------------------------------------------------------

let socket = null;
let key = "";
let cursor = null;
let greeted = false;
let attempt = 0;
let retryTimer = null;
let statusTimer = null;
let wanted = false;

function setState(state) {
  const badge = $("badge");
  badge.dataset.state = state;
  badge.textContent = t(`harness:state.${state}`);
  $("connect").textContent = t(wanted ? "harness:connection.disconnect" : "harness:connection.connect");
}

function showError(text) {
  const line = $("error");
  line.textContent = text;
  line.hidden = !text;
}

function checkedTypes() {
  return TYPES.filter((type) => $(`type-${type}`).checked);
}

function socketUrl() {
  const query = new URLSearchParams({ key });
  const types = checkedTypes();
  if (types.length !== TYPES.length) query.set("types", types.join(","));
  if (cursor) query.set("cursor", cursor);
  return `ws://127.0.0.1:${location.port}/v1/events?${query}`;
}

function connect() {
  key = $("key").value.trim();
  if (!key) {
    showError(errorText("LOCAL_KEY_INVALID"));
    return;
  }
  if (checkedTypes().length === 0) {
    showError(t("harness:filters.none"));
    return;
  }
  showError("");
  wanted = true;
  attempt = 0;
  open();
}

function open() {
  clearTimeout(retryTimer);
  greeted = false;
  setState(attempt === 0 ? "connecting" : "reconnecting");
  socket = new WebSocket(socketUrl());
  socket.addEventListener("message", (message) => onMessage(message.data));
  socket.addEventListener("close", (event) => onClose(event));
}

function disconnect() {
  wanted = false;
  clearTimeout(retryTimer);
  clearInterval(statusTimer);
  if (socket) socket.close(1000, "normal");
  socket = null;
  setState("idle");
}

function stop(code) {
  wanted = false;
  showError(errorText(code));
  setState("error");
}

async function onClose(event) {
  socket = null;
  if (!wanted) return;
  if (event.code === 4401) return stop("LOCAL_KEY_INVALID");
  if (event.code === 1009) return stop("COMMON_VALIDATION_FAILED");
  if (!greeted) {
    try {
      const answer = await fetch("/v1/events/poll?wait=0", { headers: { "x-api-key": key }, cache: "no-store" });
      if (!answer.ok) {
        const code = (await answer.json())?.error?.code ?? "COMMON_INTERNAL";
        showError(errorText(code));
        if (STOPPING.has(code)) return stop(code);
      }
    } catch {
      // The server is away; the retry below tries again.
    }
  }
  const delay = BACKOFF_S[Math.min(attempt, BACKOFF_S.length - 1)] * (0.8 + Math.random() * 0.4);
  attempt += 1;
  setState("reconnecting");
  retryTimer = setTimeout(() => wanted && open(), delay * 1000);
}

function onMessage(raw) {
  let message;
  try {
    message = JSON.parse(raw);
  } catch {
    return;
  }
  if (!message || typeof message !== "object") return;
  const data = message.data ?? {};
  switch (message.type) {
    case "hello":
      greeted = true;
      attempt = 0;
      showError("");
      setState("connected");
      if (data.cursor) setCursor(data.cursor);
      $("reset").hidden = !data.reset;
      $("st-config").textContent = data.config_version ?? "-";
      showSettings(data.settings, data.settings_version);
      refreshStatus();
      clearInterval(statusTimer);
      statusTimer = setInterval(refreshStatus, STATUS_EVERY_MS);
      break;
    case "config_updated":
      showSettings(data.settings, data.settings_version);
      break;
    case "config.changed":
      $("st-config").textContent = data.config_version ?? "-";
      break;
    case "event":
      if (data.cursor) setCursor(data.cursor);
      addEvent(message);
      break;
    case "ping":
      socket?.send(JSON.stringify({ type: "pong", data: { ts: data.ts } }));
      break;
    case "error":
      showError(errorText(data.code));
      break;
    default:
      break;
  }
}

function setCursor(value) {
  cursor = value;
  $("cursor").textContent = value;
}

// --- status and settings ------------------------------------------------------------------

async function refreshStatus() {
  try {
    const answer = await fetch("/v1/status", { cache: "no-store" });
    if (!answer.ok) return;
    const status = await answer.json();
    const live = status.live;
    $("st-live").textContent = t(!live?.active ? "harness:status.live_off" : live.observer ? "harness:status.live_observer" : "harness:status.live_on");
    $("st-serving").textContent = status.tiktok_state ?? "-";
    $("st-games").textContent = status.connected_games ?? "-";
    $("st-control").textContent = status.control_channel ?? "-";
  } catch {
    // Shown again on the next refresh.
  }
}

function showSettings(settings, version) {
  if (settings === undefined) return;
  $("settings-json").textContent = JSON.stringify(settings ?? {}, null, 2);
  $("st-settings").textContent = version ?? "-";
  const item = el("li", "", `${new Date().toLocaleTimeString(lang)} · ${version ?? "-"}`);
  $("settings-history").prepend(item);
}

// --- events -------------------------------------------------------------------------------

let events = [];
let paused = false;

function detail(event) {
  const gift = event.gift ?? {};
  switch (event.type) {
    case "gift": {
      const streak = gift.streak ? ` · ${gift.streak.total ?? gift.count} ×` : "";
      return `${gift.count ?? 1} × ${gift.name ?? ""}${streak} · ◆ ${gift.diamonds_total ?? 0}`;
    }
    case "comment":
      return event.comment?.text ?? "";
    case "like":
      return `${event.like?.count ?? 0} / ${event.like?.total ?? 0}`;
    case "subscribe":
      return t("harness:events.months", { months: event.subscribe?.months ?? 0 });
    case "viewers":
      return `${event.viewers?.current ?? 0} / ${event.viewers?.total_unique ?? "-"}`;
    default:
      return "";
  }
}

function actionsLine(actions) {
  if (!Array.isArray(actions)) return "";
  return actions
    .map((action) => {
      const params = Object.entries(action.params ?? {}).map(([name, value]) => `${name}: ${typeof value === "object" ? JSON.stringify(value) : value}`);
      const repeat = action.repeat > 1 ? ` ×${action.repeat}` : "";
      return [action.action_key, ...params].join(" · ") + repeat;
    })
    .join("\n");
}

function card(message) {
  const event = message.data?.event ?? message.data ?? {};
  const user = event.user ?? {};
  const item = el("li");
  const avatar = el("img", "avatar");
  avatar.alt = "";
  if (typeof user.avatar_url === "string" && user.avatar_url.startsWith("https://")) avatar.src = user.avatar_url;
  item.append(avatar);
  const body = el("div");
  const head = el("div", "head");
  head.append(el("span", "nick", user.nickname ?? ""), el("span", "muted", `@${user.unique_id ?? ""}`), el("span", "tag", event.type ?? ""));
  if (event.test) head.append(el("span", "tag test", t("harness:events.test")));
  head.append(el("span", "muted", new Date(event.ts ?? Date.now()).toLocaleTimeString(lang)));
  body.append(head, el("div", "detail", detail(event)));
  const actions = actionsLine(event.actions);
  if (actions) body.append(el("div", "actions", actions));
  item.append(body);
  const more = el("details");
  const summary = el("summary", "", t("harness:events.json"));
  const json = el("pre", "", JSON.stringify(message, null, 2));
  const copy = el("button", "", t("harness:events.copy"));
  copy.type = "button";
  copy.addEventListener("click", () => navigator.clipboard?.writeText(json.textContent));
  more.append(summary, copy, json);
  item.append(more);
  return item;
}

function addEvent(message) {
  events.unshift(message);
  if (events.length > MAX_EVENTS) events.length = MAX_EVENTS;
  if (!paused) draw();
  else $("count").textContent = t("harness:events.count", { count: events.length });
}

function draw() {
  $("event-list").replaceChildren(...events.map(card));
  $("count").textContent = t("harness:events.count", { count: events.length });
}

// --- start --------------------------------------------------------------------------------

function buildTypes() {
  const box = $("types");
  for (const type of TYPES) {
    const label = el("label", "check");
    const input = el("input");
    input.type = "checkbox";
    input.id = `type-${type}`;
    input.checked = true;
    label.append(input, el("span", "", t(`harness:types.${type}`)));
    box.append(label);
  }
}

async function start() {
  try {
    const answer = await fetch(`/harness/assets/i18n-${lang}.json`, { cache: "no-store" });
    if (answer.ok) texts = await answer.json();
  } catch {
    texts = {};
  }
  translatePage();
  buildTypes();
  setState("idle");
  draw();
  $("connect").addEventListener("click", () => (wanted ? disconnect() : connect()));
  $("pause").addEventListener("click", () => {
    paused = !paused;
    $("pause").textContent = t(paused ? "harness:events.resume" : "harness:events.pause");
    if (!paused) draw();
  });
  $("clear").addEventListener("click", () => {
    events = [];
    draw();
  });
  $("theme").addEventListener("click", () => {
    const root = document.documentElement;
    root.dataset.theme = root.dataset.theme === "dark" ? "light" : "dark";
  });
  document.body.dataset.ready = "true";
}

start();
