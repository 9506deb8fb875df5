// core/url.js - the page's URL parameters: demo, debug and the overrides used by previews.
const kKeys = ["style", "kind", "count", "accent", "title", "lang"];

// The JSON object of a base64url text, or null when it does not decode to an object.
export function decodeCfg(text) {
  if (typeof text !== "string" || text === "") return null;
  try {
    let b64 = text.replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4 !== 0) b64 += "=";
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const value = JSON.parse(
      new TextDecoder("utf-8", { fatal: true }).decode(bytes),
    );
    return value && typeof value === "object" && !Array.isArray(value)
      ? value
      : null;
  } catch {
    return null;
  }
}

function asText(value) {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  if (typeof value === "boolean") return value ? "1" : "0";
  return null;
}

// Reads a query string (with or without "?"). A parameter given directly wins over the same key
// in `cfg`; `params` comes only from `cfg`.
export function readUrl(search) {
  const query = new URLSearchParams(search ?? "");
  const cfg = decodeCfg(query.get("cfg")) ?? {};
  const pick = (key) => query.get(key) ?? asText(cfg[key]);
  const out = {
    demo: pick("demo") === "1",
    debug: pick("debug") === "1",
    params: null,
  };
  for (const key of kKeys) out[key] = pick(key);
  const params = cfg.params;
  if (params && typeof params === "object" && !Array.isArray(params))
    out.params = params;
  return out;
}
