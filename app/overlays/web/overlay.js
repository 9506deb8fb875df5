// overlay.js - the overlay page: reads the URL, follows the overlay's snapshots (or plays demo
// data), loads the kind and the design from the package manifest, and hands each state to the
// design at the common pace.
import { connect } from "./core/conn.js";
import { demoFeed } from "./core/demo.js";
import * as fx from "./core/fx.js";
import * as kit from "./core/kit.js";
import * as list from "./core/list.js";
import * as pace from "./core/pace.js";
import {
  accentVars,
  baseState,
  chooseLang,
  controlParams,
  normalizeSnapshot,
  pickAccent,
} from "./core/state.js";
import { readUrl } from "./core/url.js";

const assets = new URL(".", import.meta.url).href;
const host =
  globalThis.QVN_OVERLAY && typeof globalThis.QVN_OVERLAY === "object"
    ? globalThis.QVN_OVERLAY
    : {};
const url = readUrl(location.search);
const base = String(host.base ?? location.origin).replace(/\/$/, "");
const remote = host.remote === true;
const pathId = /\/overlay\/(\d+)/.exec(location.pathname)?.[1];
const overlayId = host.id ?? pathId ?? null;

const html = document.documentElement;
html.classList.add("qvn-page");
const root = document.createElement("div");
root.className = "qvn";
root.id = "qvn-root";
const debugLine = url.debug ? document.createElement("div") : null;
if (debugLine) debugLine.className = "qvn-debug";

const whenBody = new Promise((resolve) => {
  if (document.body) resolve();
  else
    document.addEventListener("DOMContentLoaded", () => resolve(), {
      once: true,
    });
});
whenBody.then(() => {
  document.body.append(root);
  if (debugLine) document.body.append(debugLine);
});

// Each stylesheet is added once. A family's base sheet goes in before the sheet of the design
// that asks for it, so that every design of the family (shown now or later) restyles it.
const sheets = new Map();
function stylesheet(path, before) {
  if (!sheets.has(path)) {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = new URL(path, assets).href;
    const ready = new Promise((resolve) => {
      link.onload = link.onerror = () => resolve();
    });
    const next = sheets.get(before)?.link;
    if (next) next.before(link);
    else document.head.append(link);
    sheets.set(path, { link, ready });
  }
  return sheets.get(path).ready;
}
const baseCss = stylesheet("base.css");
const modules = new Map();
const load = (path) => {
  if (!modules.has(path)) modules.set(path, import(new URL(path, assets).href));
  return modules.get(path);
};

function setStatus(status) {
  html.dataset.qvnStatus = status;
  if (debugLine)
    debugLine.textContent = `${status} · ${overlayId ?? "-"} · ${new Date().toLocaleTimeString()}`;
  if (status === "not_found") root.hidden = true;
}

let manifestPromise = null;
const readManifest = () => {
  manifestPromise ??= fetch(new URL("manifest.json", assets).href, {
    cache: "no-store",
  })
    .then((answer) => (answer.ok ? answer.json() : {}))
    .catch(() => ({}))
    .then((doc) => ({
      version: typeof doc?.version === "string" ? doc.version : "",
      kinds: Array.isArray(doc?.kinds) ? doc.kinds : [],
      styles: Array.isArray(doc?.styles) ? doc.styles : [],
    }));
  return manifestPromise;
};

let design = null;
let designId = null;
let designMeta = null;
let fitQueued = false;

function fit() {
  if (!designMeta) return;
  const w = Number(designMeta.meta.w) || 440;
  const h = Number(designMeta.meta.h) || 620;
  const vw = innerWidth;
  const vh = innerHeight;
  if (designMeta.full) {
    root.style.width = "100%";
    root.style.fontSize = `${16 * Math.min(vw / w, vh / h)}px`;
    return;
  }
  root.style.width = `${w / 16}em`;
  let size = (16 * vw) / w;
  root.style.fontSize = `${size}px`;
  const tall = root.scrollHeight;
  if (tall > vh && tall > 0) {
    size *= vh / tall;
    root.style.fontSize = `${size}px`;
  }
}
const refit = () => {
  if (fitQueued) return;
  fitQueued = true;
  requestAnimationFrame(() => {
    fitQueued = false;
    fit();
  });
};
addEventListener("resize", refit);
document.fonts?.ready.then(refit);

const utils = Object.freeze({
  ...kit,
  ...list,
  ...pace,
  ...fx,
  asset: (path) => new URL(path, assets).href,
  icon(extra) {
    const img = kit.el("img", `qvn-ico ${extra ?? ""}`.trim());
    img.alt = "";
    return img;
  },
  setIcon(img, state) {
    if (!img || img.dataset.src === state.iconUrl) return;
    img.dataset.src = state.iconUrl;
    if (state.iconUrl) img.src = state.iconUrl;
    else img.removeAttribute("src");
  },
  refit,
});

const paced = pace.pacer((state) => {
  try {
    design?.update(state);
  } catch (error) {
    console.error("[overlay]", error);
  }
  fit();
});

async function switchDesign(meta) {
  const sheet = `styles/${meta.id}.css`;
  const [module] = await Promise.all([
    load(`styles/${meta.id}.js`),
    stylesheet(sheet),
    baseCss,
  ]);
  const def = module.default;
  if (def.baseSheet) await stylesheet(`styles/${def.baseSheet}`, sheet);
  try {
    design?.destroy?.();
  } catch (error) {
    console.error("[overlay]", error);
  }
  design = null;
  root.replaceChildren();
  const full = def.fullWidth === true;
  root.className = `qvn qvn-s-${meta.id}${full ? " qvn-full" : ""}`;
  root.dataset.style = meta.id;
  html.dataset.qvnStyle = meta.id;
  designId = meta.id;
  designMeta = { meta, full, def };
  design = def.mount(root, utils);
  paced.reset();
  if (!kit.reducedMotion())
    root.animate([{ opacity: 0 }, { opacity: 1 }], {
      duration: 350,
      easing: "ease-out",
    });
}

function reloadForVersion(snapshot, manifest) {
  const version = snapshot?.pkg?.version;
  if (
    !remote ||
    typeof version !== "string" ||
    !/^\d+\.\d+\.\d+$/.test(version) ||
    version === manifest.version
  )
    return false;
  let storage;
  try {
    storage = sessionStorage;
  } catch {
    return false;
  }
  if (!storage) return false;
  const now = Date.now();
  const last = Number(storage.getItem("qvn-reload"));
  if (Number.isFinite(last) && last > 0 && now - last < 60000) return false;
  storage.setItem("qvn-reload", String(now));
  location.reload();
  return true;
}

async function render(raw) {
  const manifest = await readManifest();
  const snapshot = normalizeSnapshot(raw);
  if (!snapshot) return;
  if (reloadForVersion(snapshot, manifest)) return;
  const kindId = url.kind ?? snapshot.kind;
  const kind = manifest.kinds.find((k) => k?.id === kindId);
  const wanted = url.style ?? snapshot.style;
  const serves = (s) => Array.isArray(s?.kinds) && s.kinds.includes(kindId);
  const meta =
    manifest.styles.find((s) => s?.id === wanted && serves(s)) ??
    manifest.styles.find(serves);
  if (!kind || !meta) {
    root.hidden = true;
    return;
  }
  const kindModule = await load(`kinds/${kind.id}.js`);
  if (html.dataset.qvnStatus !== "not_found") root.hidden = false;
  if (meta.id !== designId) await switchDesign(meta);
  const state = baseState(snapshot, {
    url,
    kind,
    style: meta,
    assets,
    demo: url.demo,
    now: () => Date.now(),
  });
  Object.assign(state, kindModule.toView(state, utils));
  const vars = accentVars(pickAccent(state.accentRgb, designMeta.def.accent));
  for (const [name, value] of Object.entries(vars))
    root.style.setProperty(name, value);
  root.dataset.kind = kind.id;
  root.dataset.count = String(state.count);
  const empty =
    state.empty === true ||
    (Array.isArray(state.entries) &&
      state.entries.length === 0 &&
      !state.hasData);
  root.classList.toggle("is-empty", empty);
  html.lang = state.lang;
  paced.push(state, {
    ...pace.PACE,
    ...(kindModule.pace ?? {}),
    ...(designMeta.def.pace ?? {}),
  });
}

let waiting = null;
let rendering = false;
async function deliver(snapshot) {
  waiting = snapshot;
  if (rendering) return;
  rendering = true;
  while (waiting !== null) {
    const next = waiting;
    waiting = null;
    try {
      await render(next);
    } catch (error) {
      console.error("[overlay]", error);
    }
  }
  rendering = false;
}

async function startDemo() {
  setStatus("demo");
  const manifest = await readManifest();
  const kind =
    manifest.kinds.find((k) => k?.id === url.kind) ?? manifest.kinds[0];
  if (!kind) {
    root.hidden = true;
    return;
  }
  const kindModule = await load(`kinds/${kind.id}.js`);
  const lang = url.lang ?? "es";
  const fields = {
    kind: kind.id,
    style: url.style ?? "",
    title: "",
    count: url.count,
    accent: null,
    lang,
    params: controlParams(kind, url.params),
  };
  demoFeed(kindModule, fields, { kind, lang: chooseLang(lang) }, deliver);
}

if (url.demo) startDemo();
else if (
  overlayId === null ||
  overlayId === undefined ||
  String(overlayId) === ""
)
  setStatus("no_id");
else connect({ base, id: overlayId, onSnapshot: deliver, onStatus: setStatus });
