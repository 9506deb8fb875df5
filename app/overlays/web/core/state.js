// core/state.js - the state every design receives, built from a snapshot, the URL overrides and
// the package manifest; and the accent colour's CSS variables.
import { LANGS, translator } from "./i18n.js";

const kFallbackAccent = [255, 45, 85];

// A snapshot older than format 2 carries its ranking only as `entries`.
export function normalizeSnapshot(snapshot) {
  if (!snapshot || typeof snapshot !== "object") return null;
  if (typeof snapshot.v === "number" && snapshot.v >= 2) return snapshot;
  const top = Array.isArray(snapshot.entries) ? snapshot.entries : [];
  return { ...snapshot, data: { board: { top } } };
}

export function chooseLang(...candidates) {
  for (const value of candidates) {
    if (typeof value !== "string") continue;
    const code = value.slice(0, 2).toLowerCase();
    if (LANGS.includes(code)) return code;
  }
  return "es";
}

// [r, g, b] of a 3- or 6-digit hex text with an optional "#", or null.
export function parseHex(value) {
  if (typeof value !== "string") return null;
  const hex = value.trim().replace(/^#/, "");
  if (/^[0-9a-f]{3}$/i.test(hex))
    return [...hex].map((c) => parseInt(c + c, 16));
  if (/^[0-9a-f]{6}$/i.test(hex))
    return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return null;
}

export function accentVars([r, g, b]) {
  const luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  const soft = [r, g, b].map((c) => Math.round(c + (255 - c) * 0.45));
  return {
    "--accent": `rgb(${r},${g},${b})`,
    "--accent-rgb": `${r},${g},${b}`,
    "--accent-ink": luminance > 0.6 ? "#111" : "#fff",
    "--accent-soft": `rgb(${soft.join(",")})`,
  };
}

export function pickAccent(accentRgb, designAccent) {
  return accentRgb ?? parseHex(designAccent) ?? kFallbackAccent;
}

function toInt(value) {
  const n =
    typeof value === "number"
      ? value
      : typeof value === "string" && value.trim() !== ""
        ? Number(value)
        : NaN;
  return Number.isFinite(n) ? Math.trunc(n) : NaN;
}

export function clampCount(value, limits) {
  const n = toInt(value);
  if (limits && typeof limits === "object") {
    const min = Number(limits.min);
    const max = Number(limits.max);
    if (!(n >= 1)) return Math.min(max, Math.max(min, Number(limits.default)));
    return Math.min(max, Math.max(min, n));
  }
  if (!(n >= 1)) return 5;
  return Math.min(10, n);
}

// Each control's default, overlaid by the given parameters for known keys only.
export function controlParams(kind, given) {
  const out = {};
  const fields = Array.isArray(kind?.controls?.config)
    ? kind.controls.config
    : [];
  for (const field of fields) {
    if (field && typeof field.key === "string") out[field.key] = field.default;
  }
  if (given && typeof given === "object") {
    for (const key of Object.keys(out))
      if (Object.hasOwn(given, key)) out[key] = given[key];
  }
  return out;
}

const textOf = (value) => (typeof value === "string" ? value : "");

// ctx: {url, kind (manifest entry), style (manifest entry), assets (folder URL), demo, now()}.
export function baseState(snapshot, ctx) {
  const { url, kind, style } = ctx;
  const lang = chooseLang(url.lang, snapshot.lang);
  const t = translator(kind?.texts, lang);
  const urlTitle =
    typeof url.title === "string" && url.title.trim() !== ""
      ? url.title.trim()
      : "";
  const customTitle = urlTitle || textOf(snapshot.title).trim();
  const img = textOf(kind?.img);
  const snapshotNow = snapshot.now_ms;
  const pageNow = ctx.now();
  return {
    meta: style,
    kind: kind?.id ?? "",
    kindInfo: { icon: img, glyph: textOf(kind?.glyph) },
    lang,
    t,
    title: customTitle || t("title"),
    customTitle,
    emptyText: t("empty"),
    iconUrl: img ? new URL(`img/${img}.webp`, ctx.assets).href : "",
    glyph: textOf(kind?.glyph),
    count: clampCount(url.count ?? snapshot.count, kind?.count),
    accentRgb: parseHex(url.accent) ?? parseHex(snapshot.accent),
    live: snapshot.live?.active === true,
    params: controlParams(kind, url.params ?? snapshot.params),
    data:
      snapshot.data &&
      typeof snapshot.data === "object" &&
      !Array.isArray(snapshot.data)
        ? snapshot.data
        : {},
    round:
      snapshot.round && typeof snapshot.round === "object"
        ? snapshot.round
        : { n: 1 },
    localMs: (ms) =>
      typeof ms === "number" &&
      Number.isFinite(ms) &&
      typeof snapshotNow === "number"
        ? ms - (snapshotNow - pageNow)
        : null,
    demo: ctx.demo === true,
    entries: [],
  };
}
