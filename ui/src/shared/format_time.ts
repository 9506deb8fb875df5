// ui/src/shared/format_time.ts - instants as the UI language writes them: a date with its time
// of day, in the language's own locale ("pt" writes as "pt-BR") and the computer's time zone.
import { kCatalog } from "./catalog";

export const kNoTime = "—";

export function intlLocale(lang: string): string {
  return kCatalog.languages.find((language) => language.code === lang)?.intl_locale ?? lang;
}

// `at` is Unix milliseconds or an ISO 8601 text; one that reads as no instant gives `kNoTime`.
export function formatDateTime(lang: string, at: number | string): string {
  const ms = typeof at === "number" ? at : Date.parse(at);
  if (!Number.isFinite(ms)) return kNoTime;
  return new Intl.DateTimeFormat(intlLocale(lang), { dateStyle: "medium", timeStyle: "short" }).format(ms);
}
