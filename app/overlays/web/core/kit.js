// core/kit.js - small DOM helpers for designs: elements, text, numbers, avatars.
import { spring } from "./pace.js";

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

// Rewrites a node's text only when it changed.
export function setText(node, value) {
  if (!node) return;
  const text = value === undefined || value === null ? "" : String(value);
  if (node.textContent !== text) node.textContent = text;
}

const pageLang = () => document.documentElement.lang || "es";

export function formatNumber(value, lang = pageLang(), compact = false) {
  const n = Number(value);
  if (!Number.isFinite(n)) return "0";
  try {
    return new Intl.NumberFormat(
      lang,
      compact && Math.abs(n) >= 10000
        ? { notation: "compact", maximumFractionDigits: 1 }
        : {},
    ).format(n);
  } catch {
    return String(n);
  }
}

// Moves a shown number towards its target along a spring; `to` retargets without restarting.
export function countTo(
  node,
  start = 0,
  { ms = 1100, format = (v) => formatNumber(v) } = {},
) {
  const s = spring(Number(start) || 0, ms);
  s.onChange = (v) => setText(node, format(Math.round(v)));
  s.onChange(s.value);
  return {
    to(target) {
      const n = Number(target) || 0;
      if (reducedMotion()) s.jump(n);
      else s.to(n);
    },
    get value() {
      return s.target;
    },
  };
}

export function reducedMotion() {
  return (
    typeof matchMedia === "function" &&
    matchMedia("(prefers-reduced-motion: reduce)").matches
  );
}

// 32-bit FNV-1a of a text's UTF-16 units.
export function fnv1a(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

export const hue = (key) => fnv1a(String(key ?? "")) % 360;

export function initials(name) {
  const words = String(name ?? "")
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2);
  const first = (word) => {
    if (typeof Intl.Segmenter === "function") {
      for (const { segment } of new Intl.Segmenter(undefined, {
        granularity: "grapheme",
      }).segment(word))
        return segment;
    }
    return [...word][0] ?? "";
  };
  return words.map(first).join("").toUpperCase();
}

export function avatarGradient(key) {
  const h = hue(key);
  return `linear-gradient(135deg, hsl(${h} 70% 55%), hsl(${(h + 40) % 360} 75% 40%))`;
}

export const imageAllowed = (url) =>
  typeof url === "string" && /^(https?:\/\/|data:image\/)/i.test(url);

export function avatar(className) {
  const node = el("span", `qvn-avatar ${className ?? ""}`.trim());
  const img = el("img");
  img.alt = "";
  img.referrerPolicy = "no-referrer";
  img.decoding = "async";
  img.hidden = true;
  img.addEventListener("load", () => (img.hidden = false));
  img.addEventListener("error", () => (img.hidden = true));
  node.append(el("span", "qvn-initials"), img);
  return node;
}

export function setAvatar(node, user) {
  if (!node) return;
  const key = user.user_id || user.unique_id || user.nickname || "";
  node.classList.remove("is-ph");
  node.style.background = avatarGradient(key);
  setText(node.querySelector(".qvn-initials"), initials(user.nickname));
  const img = node.querySelector("img");
  const url = imageAllowed(user.avatar_url) ? user.avatar_url : "";
  if (img.dataset.src === url) return;
  img.dataset.src = url;
  img.hidden = true;
  if (url) img.src = url;
  else img.removeAttribute("src");
}

export function setPlaceholderAvatar(node) {
  if (!node) return;
  node.classList.add("is-ph");
  node.style.background = "";
  setText(node.querySelector(".qvn-initials"), "");
  const img = node.querySelector("img");
  img.dataset.src = "";
  img.hidden = true;
  img.removeAttribute("src");
}
