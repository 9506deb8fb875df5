// ui/src/shared/error_text.ts - the text of a bare error code that a status reports on its own
// (an upload's or a sync's last failure, an action's, a capture's end), as the translation key the
// screen shows.
//
// A code of the error catalogue shows its own text, a voice code ("VOICE_MODEL_MISSING") the voice
// screen's; "NETWORK", the agent's code for a cloud it could not reach, shows the offline text;
// "HTTP_<status>", an answer without an error body, shows the text of the catalogue code for that
// status. Anything else shows the generic text, so no code reaches the screen as it stands.
import { kCatalog } from "./catalog";

const kHttpCodes: Record<number, string> = {
  400: "COMMON_VALIDATION_FAILED",
  401: "AUTH_TOKEN_INVALID",
  403: "AUTH_FORBIDDEN",
  404: "COMMON_NOT_FOUND",
  409: "COMMON_CONFLICT",
  413: "COMMON_PAYLOAD_TOO_LARGE",
  422: "COMMON_VALIDATION_FAILED",
  429: "RATE_LIMITED",
  502: "COMMON_UPSTREAM_UNAVAILABLE",
  503: "COMMON_UPSTREAM_UNAVAILABLE",
  504: "COMMON_UPSTREAM_UNAVAILABLE",
};

const isCatalogued = (key: string): boolean => kCatalog.texts.get(kCatalog.fallback)?.has(key) === true;

export function errorCodeKey(code: string): string {
  if (code === "NETWORK") return "common:toast.offline";
  if (code.startsWith("VOICE_") && isCatalogued(`agent:voice.errors.${code}`)) return `agent:voice.errors.${code}`;
  const http = /^HTTP_(\d{3})$/.exec(code);
  if (http !== null) return `errors:${kHttpCodes[Number(http[1])] ?? "COMMON_INTERNAL"}`;
  return isCatalogued(`errors:${code}`) ? `errors:${code}` : "errors:COMMON_INTERNAL";
}
